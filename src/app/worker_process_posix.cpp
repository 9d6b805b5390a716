#include "worker_process.h"

#include "failure.h"
#include "platform.h"

#include <QFile>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at its stop.
constexpr int POLL_MS = 50;
// A worker that has not started in this long is taken for one that cannot.
constexpr int START_SECONDS = 60;
// The worker's end of the socket, as it finds it.
constexpr int WORKER_SOCKET = 0;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

std::string this_program_folder() {
    std::vector<char> name(PATH_MAX);
    const ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string path(name.data(), static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// The worker program: beside the program in the build tree, else in the private folder of the
// installed programs.
std::string worker_program() {
    const std::string folder = this_program_folder();
    for (const std::string& candidate :
         {folder + "/kestrix-worker", folder + "/" KESTRIX_WORKER_FROM_PROGRAMS}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw Failure("O programa auxiliar kestrix-worker, que lê as imagens, não foi encontrado "
                  "junto do Kestrix.");
}

// The environment the worker gets: this one, where a sanitizer's allocator is told to fail
// allocations past the limit (it reserves more address space than any limit allows), and glibc's
// allocator is tuned for memory in huge pages unless glibc was tuned otherwise. A decoded picture
// is written once into memory never touched before, and on a virtual machine every fault of a
// 4 KiB page costs about 12 µs. Blocks up to 16 MiB come from the heap, which glibc then grows
// to the end of a huge page with at least 1 MiB to spare, rather than from mappings of their
// own, in which only the whole huge pages inside are huge: a 4000 × 3000 JPEG's conversion takes
// 4 to 8 ms less (of 105 to 135), its peak memory 2 MiB more.
std::vector<std::string> worker_environment(const WorkerLimits& limits) {
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=";
    bool tuned = false;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (SANITIZED && std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0) {
            sanitizer = std::string(*variable) + ":";
        } else {
            tuned = tuned || std::strncmp(*variable, "GLIBC_TUNABLES=", 15) == 0;
            environment.emplace_back(*variable);
        }
    }
    if (!tuned) {
        environment.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1:"
                                 "glibc.malloc.mmap_threshold=16777216:"
                                 "glibc.malloc.top_pad=1048576");
    }
    if (SANITIZED) {
        environment.push_back(sanitizer + "allocator_may_return_null=1:max_allocation_size_mb=" +
                              std::to_string(limits.memory >> 20));
    }
    return environment;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

QByteArray framed(const QByteArray& message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + message;
}

// Reads exactly size bytes, waiting as long as it takes: the worker's side.
bool read_all(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

struct WorkerProcess::Native {
    pid_t pid = -1;
    int socket = -1;
    int seconds = 0;
    bool ready = false;

    // Ends the worker, and says what became of the exchange: the processor limit's signal is the
    // time limit's, any other end a crash.
    WorkerEnd gone() {
        const int status = end();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU ? WorkerEnd::OUT_OF_TIME
                                                                  : WorkerEnd::CRASHED;
    }

    // Waits for the worker's next whole frame until the deadline, asking stop between moments.
    WorkerEnd await_frame(Clock::time_point deadline, const std::function<bool()>& stop,
                          QByteArray& frame) {
        QByteArray received;
        for (;;) {
            if (stop && stop()) {
                end();
                return WorkerEnd::STOPPED;
            }
            if (Clock::now() >= deadline) {
                end();
                return WorkerEnd::OUT_OF_TIME;
            }
            pollfd ready_to_read{socket, POLLIN, 0};
            if (::poll(&ready_to_read, 1, POLL_MS) <= 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(socket, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return gone();
            }
            received.append(buffer, got);
            const ReplyFrame state = reply_frame(received, frame);
            if (state == ReplyFrame::BROKEN) {
                end();
                return WorkerEnd::CRASHED;
            }
            if (state == ReplyFrame::COMPLETE) {
                return WorkerEnd::ANSWERED;
            }
        }
    }

    // Ends the worker's whole process group at once, and returns how it ended.
    int end() {
        if (pid < 0) {
            return 0;
        }
        ::kill(-pid, SIGKILL);
        return reap();
    }

    int reap() {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        if (socket >= 0) {
            ::close(socket);
            socket = -1;
        }
        return status;
    }
};

WorkerProcess::WorkerProcess(const WorkerLimits& limits) : _native(std::make_unique<Native>()) {
    _native->seconds = limits.seconds;
    // Everything the child needs is made before it exists: after fork only calls that are safe in
    // a copy of one thread of a threaded program.
    const std::string program = worker_program();
    const std::vector<std::string> environment = worker_environment(limits);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        throw Failure("Não foi possível iniciar o leitor de imagens: " +
                      platform::error_text(std::error_code(errno, std::generic_category())));
    }
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const rlimit memory{limits.memory, limits.memory};
    const rlimit no_core{0, 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that one signal ends it with anything it starts, and a
        // terminal's Ctrl-C reaches only the program, which ends it.
        ::setpgid(0, 0);
        ::dup2(sockets[1], WORKER_SOCKET);
        ::dup2(nothing, 1);
        ::dup2(nothing, 2);
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (!SANITIZED) {
            ::setrlimit(RLIMIT_AS, &memory);
        }
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    const int error = errno;
    ::close(sockets[1]);
    if (nothing >= 0) {
        ::close(nothing);
    }
    if (pid < 0) {
        ::close(sockets[0]);
        throw Failure("Não foi possível iniciar o leitor de imagens: " +
                      platform::error_text(std::error_code(error, std::generic_category())));
    }
    ::setpgid(pid, pid);
    _native->pid = pid;
    _native->socket = sockets[0];
}

WorkerProcess::~WorkerProcess() {
    _native->end();
}

bool WorkerProcess::running() const {
    return _native->pid >= 0;
}

WorkerEnd WorkerProcess::exchange(const QByteArray& request, QFile& picture, QByteArray& reply,
                                  const std::function<bool()>& stop) {
    Native& native = *_native;
    // The picture's time begins once the worker has started: its start is not the picture's.
    if (!native.ready) {
        QByteArray nothing;
        const WorkerEnd started =
            native.await_frame(Clock::now() + std::chrono::seconds(START_SECONDS), stop, nothing);
        if (started != WorkerEnd::ANSWERED) {
            return started;
        }
        native.ready = true;
    }
    const QByteArray message = framed(request);
    // The picture's descriptor rides with the request's first bytes.
    const int descriptor = picture.handle();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{const_cast<char*>(message.constData()), static_cast<std::size_t>(message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &descriptor, sizeof descriptor);
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(native.socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0 || !write_all(native.socket, message.constData() + sent,
                                static_cast<std::size_t>(message.size() - sent))) {
        return native.gone();
    }
    return native.await_frame(Clock::now() + std::chrono::seconds(native.seconds), stop, reply);
}

bool receive_request(QByteArray& request, QFile& picture) {
    std::uint32_t length = 0;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{&length, sizeof length};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = ::recvmsg(WORKER_SOCKET, &header, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    const cmsghdr* rights = CMSG_FIRSTHDR(&header);
    if (got != sizeof length || rights == nullptr || rights->cmsg_type != SCM_RIGHTS) {
        return false;
    }
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(rights), sizeof descriptor);
    request.resize(length);
    if (!read_all(WORKER_SOCKET, request.data(), length)) {
        ::close(descriptor);
        return false;
    }
    // The parent may have read some of it: the picture is read from its start.
    ::lseek(descriptor, 0, SEEK_SET);
    picture.close();
    return picture.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

void send_reply(const QByteArray& reply) {
    const QByteArray message = framed(reply);
    if (!write_all(WORKER_SOCKET, message.constData(), static_cast<std::size_t>(message.size()))) {
        ::_exit(0);
    }
}

void limit_processor_time(int seconds) {
    constexpr std::uint64_t MICROSECONDS = 1'000'000;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto used = std::uint64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * MICROSECONDS +
                      std::uint64_t(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    rlimit limit{};
    ::getrlimit(RLIMIT_CPU, &limit);
    // Whole seconds, rounded up: the picture never has less than its limit.
    limit.rlim_cur = static_cast<rlim_t>(
        (processor_time_limit(used, seconds, MICROSECONDS) + MICROSECONDS - 1) / MICROSECONDS);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
    }
    ::setrlimit(RLIMIT_CPU, &limit);
}

} // namespace kestrix
