#include "worker_process.h"

#include "failure.h"
#include "platform.h"

#include <QFile>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at its stop.
constexpr DWORD POLL_MS = 50;
// A worker that has not started in this long is taken for one that cannot.
constexpr int START_SECONDS = 60;
// Processor times come in 100-nanosecond ticks.
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

Failure not_started(DWORD error) {
    return Failure("Não foi possível iniciar o leitor de imagens: " +
                   platform::error_text(std::error_code(int(error), std::system_category())));
}

// kestrix-worker.exe, beside the program.
std::wstring worker_program() {
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    name.resize(length);
    name = name.substr(0, name.find_last_of(L"\\/") + 1) + L"kestrix-worker.exe";
    if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        throw Failure("O programa auxiliar kestrix-worker.exe, que lê as imagens, não foi "
                      "encontrado junto do Kestrix.");
    }
    return name;
}

bool write_all(HANDLE pipe, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(pipe, data, DWORD(size), &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool read_all(HANDLE pipe, char* data, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        if (!::ReadFile(pipe, data, DWORD(size), &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

void close(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
    handle = nullptr;
}

} // namespace

struct WorkerProcess::Native {
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    HANDLE to_worker = nullptr;
    HANDLE from_worker = nullptr;
    int seconds = 0;
    bool ready = false;
    // The job's limits but the processor time's, and the user time past which the job ends the
    // worker during the picture it reads.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION held{};
    std::uint64_t processor_limit = std::numeric_limits<std::uint64_t>::max();

    // The user time the worker has used, in ticks.
    std::uint64_t user_time() const {
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel{};
        FILETIME user{};
        if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
            return 0;
        }
        return std::uint64_t(user.dwHighDateTime) << 32 | user.dwLowDateTime;
    }

    // Gives the next picture its own processor time: the job ends the worker once its user time
    // passes what it has used so far and the limit, as it ends a worker that passes its memory.
    bool limit_processor_time() {
        processor_limit = processor_time_limit(user_time(), seconds, TICKS_PER_SECOND);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = held;
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(processor_limit);
        return ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits) != FALSE;
    }

    // Ends a worker that ended without its answer, and says what became of the exchange: the
    // job's processor limit is the time limit's, any other end a crash.
    WorkerEnd gone() {
        ::TerminateJobObject(job, 1);
        ::WaitForSingleObject(process, INFINITE);
        const bool out_of_time = user_time() >= processor_limit;
        end();
        return out_of_time ? WorkerEnd::OUT_OF_TIME : WorkerEnd::CRASHED;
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
            DWORD available = 0;
            if (!::PeekNamedPipe(from_worker, nullptr, 0, nullptr, &available, nullptr)) {
                // Gone without its answer.
                return gone();
            }
            if (available == 0) {
                ::WaitForSingleObject(process, POLL_MS);
                continue;
            }
            QByteArray part(qsizetype(available), '\0');
            if (!read_all(from_worker, part.data(), available)) {
                return gone();
            }
            received.append(part);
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

    // Ends the worker, with anything in its job, at once.
    void end() {
        if (job != nullptr) {
            ::TerminateJobObject(job, 1);
        }
        if (process != nullptr) {
            ::WaitForSingleObject(process, INFINITE);
        }
        close(to_worker);
        close(from_worker);
        close(process);
        close(job);
    }
};

WorkerProcess::WorkerProcess(const WorkerLimits& limits) : _native(std::make_unique<Native>()) {
    Native& native = *_native;
    native.seconds = limits.seconds;
    std::wstring program = worker_program();

    // The job holds the worker to its memory, and ends it when the job's last handle closes: also
    // when this program ends in any way.
    native.job = ::CreateJobObjectW(nullptr, nullptr);
    if (native.job == nullptr) {
        throw not_started(::GetLastError());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION& held = native.held;
    held.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    held.ProcessMemoryLimit = SIZE_T(limits.memory);
    if (!::SetInformationJobObject(native.job, JobObjectExtendedLimitInformation, &held,
                                   sizeof held)) {
        const DWORD error = ::GetLastError();
        native.end();
        throw not_started(error);
    }

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE worker_in = nullptr;
    HANDLE worker_out = nullptr;
    if (!::CreatePipe(&worker_in, &native.to_worker, &inherited, 0) ||
        !::CreatePipe(&native.from_worker, &worker_out, &inherited, 0)) {
        const DWORD error = ::GetLastError();
        close(worker_in);
        native.end();
        throw not_started(error);
    }
    ::SetHandleInformation(native.to_worker, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(native.from_worker, HANDLE_FLAG_INHERIT, 0);

    // Only its two pipe ends are handed down.
    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::string list_memory(list_size, '\0');
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    HANDLE handed[] = {worker_in, worker_out};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = worker_in;
    startup.StartupInfo.hStdOutput = worker_out;
    const bool listed = ::InitializeProcThreadAttributeList(list, 1, 0, &list_size) &&
                        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    handed, sizeof handed, nullptr, nullptr);
    startup.lpAttributeList = listed ? list : nullptr;
    PROCESS_INFORMATION started{};
    std::wstring command_line = L"\"" + program + L"\"";
    const BOOL created = ::CreateProcessW(
        program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
        CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
        nullptr, &startup.StartupInfo, &started);
    const DWORD error = ::GetLastError();
    if (listed) {
        ::DeleteProcThreadAttributeList(list);
    }
    close(worker_in);
    close(worker_out);
    if (!created) {
        native.end();
        throw not_started(error);
    }
    native.process = started.hProcess;
    // In its job before it runs a single instruction of its own.
    if (!::AssignProcessToJobObject(native.job, started.hProcess)) {
        const DWORD assign_error = ::GetLastError();
        ::TerminateProcess(started.hProcess, 1);
        ::CloseHandle(started.hThread);
        native.end();
        throw not_started(assign_error);
    }
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
}

WorkerProcess::~WorkerProcess() {
    _native->end();
}

bool WorkerProcess::running() const {
    return _native->process != nullptr;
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
    if (!native.limit_processor_time()) {
        native.end();
        return WorkerEnd::CRASHED;
    }
    // The picture's handle, made the worker's own.
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(picture.handle()));
    HANDLE theirs = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), file, native.process, &theirs, GENERIC_READ,
                           FALSE, 0)) {
        native.end();
        return WorkerEnd::CRASHED;
    }
    const auto length = static_cast<std::uint32_t>(request.size());
    const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(theirs));
    QByteArray message(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&handle), sizeof handle);
    message.append(request);
    if (!write_all(native.to_worker, message.constData(), std::size_t(message.size()))) {
        native.end();
        return WorkerEnd::CRASHED;
    }

    return native.await_frame(Clock::now() + std::chrono::seconds(native.seconds), stop, reply);
}

bool receive_request(QByteArray& request, QFile& picture) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::uint32_t length = 0;
    std::uint64_t handle = 0;
    if (!read_all(input, reinterpret_cast<char*>(&length), sizeof length) ||
        !read_all(input, reinterpret_cast<char*>(&handle), sizeof handle)) {
        return false;
    }
    request.resize(length);
    const auto file = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    if (!read_all(input, request.data(), length)) {
        ::CloseHandle(file);
        return false;
    }
    // The parent may have read some of it: the picture is read from its start.
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        return false;
    }
    picture.close();
    return picture.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

void send_reply(const QByteArray& reply) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const auto length = static_cast<std::uint32_t>(reply.size());
    if (!write_all(output, reinterpret_cast<const char*>(&length), sizeof length) ||
        !write_all(output, reply.constData(), std::size_t(reply.size()))) {
        ::ExitProcess(0);
    }
}

void limit_processor_time(int) {
    // The parent sets it on the worker's job before each picture (Native::limit_processor_time).
}

} // namespace kestrix
