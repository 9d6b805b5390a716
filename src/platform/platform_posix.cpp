#include "platform.h"

#include "attribute_stores.h"
#include "process_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

namespace kestrix::platform {

namespace {

// Which store keeps Windows attributes on which file system, by `statfs` type. Where a type has
// several rows, the first store that answers for the file is used: FUSE serves ntfs-3g as well as
// exFAT and others. A file system with rows where none answers keeps no Windows attributes; one
// without rows uses the last row of the table.
struct FileSystem {
    std::uint32_t type;
    const AttributeStore* store;
};

constexpr std::uint32_t FUSE = 0x65735546;
constexpr std::uint32_t NTFS3 = 0x7366746e;
constexpr std::uint32_t MSDOS = 0x4d44; // vfat and msdos
constexpr std::uint32_t EXFAT = 0x2011bab0;
constexpr std::uint32_t CIFS = 0xff534d42;
constexpr std::uint32_t SMB2 = 0xfe534d42;
constexpr std::uint32_t ANY_OTHER = 0;

constexpr FileSystem FILE_SYSTEMS[] = {
    {FUSE, &NTFS_3G_STORE},
    {FUSE, &DOS_ATTRIB_STORE}, // FUSE servers with user attributes; exfat-fuse has none
    {NTFS3, &NTFS3_STORE},
    {MSDOS, &FAT_STORE},
    {EXFAT, &FAT_STORE}, // only kernels whose exFAT driver has the FAT ioctls
    {CIFS, &CIFS_STORE},
    {SMB2, &CIFS_STORE},
    {ANY_OTHER, &DOS_ATTRIB_STORE}, // ext4, xfs, btrfs, tmpfs: where Samba and Wine look
};

} // namespace

const AttributeStore* store_for(std::uint32_t file_system_type, int fd) {
    const bool listed = std::ranges::any_of(FILE_SYSTEMS, [&](const FileSystem& file_system) {
        return file_system.type == file_system_type;
    });
    const std::uint32_t row_type = listed ? file_system_type : ANY_OTHER;
    for (const FileSystem& file_system : FILE_SYSTEMS) {
        if (file_system.type == row_type && file_system.store->read(fd)) {
            return file_system.store;
        }
    }
    return nullptr;
}

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

int descriptor(const FolderHandle& folder) {
    return static_cast<int>(folder.native());
}

// An open descriptor, closed when it goes.
class Descriptor final {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

// The name itself opened for its metadata: never followed, and a FIFO does not block the open.
// The folder itself for an empty name, without a second descriptor.
class Opened final {
public:
    Opened(const FolderHandle& folder, const std::filesystem::path& name)
        : _own(name.empty() ? -1
                            : ::openat(descriptor(folder), name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
          _fd(name.empty() ? descriptor(folder) : _own.get()) {}
    int get() const { return _fd; }

private:
    Descriptor _own;
    int _fd;
};

std::optional<std::uint32_t> file_system_type(int fd) {
    struct statfs info {};
    if (fd < 0 || ::fstatfs(fd, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(info.f_type);
}

// The store that keeps the file's attributes; nullptr where the file system keeps none or the
// type cannot be told.
const AttributeStore* store_for(int fd) {
    const std::optional<std::uint32_t> type = file_system_type(fd);
    return type ? platform::store_for(*type, fd) : nullptr;
}

FileKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::FILE;
    }
    if (S_ISLNK(mode)) {
        return FileKind::LINK;
    }
    return S_ISDIR(mode) ? FileKind::FOLDER : FileKind::OTHER;
}

FileTime file_time(const struct timespec& time) {
    return FileTime(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}

// The stat of a name in the folder, never followed; the folder's own for an empty name.
bool stat_in(const FolderHandle& folder, const std::filesystem::path& name, struct stat& status) {
    return ::fstatat(descriptor(folder), name.c_str(), &status,
                     AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0)) == 0;
}

// Reads what a descriptor holds, up to limit bytes; the reason when it cannot.
std::error_code read_all(int fd, std::string& bytes, std::size_t limit) {
    bytes.resize(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return {};
}

// A plain file in the folder opened for reading, never through a link, and checked to be plain
// once open; -1 with no reason when the name holds something else or nothing.
int open_plain(const FolderHandle& folder, const std::filesystem::path& name,
               std::error_code& error, struct stat& status) {
    error.clear();
    // Nothing but a plain file is opened: a device may act on being opened.
    if (!stat_in(folder, name, status) || !S_ISREG(status.st_mode)) {
        return -1;
    }
    Descriptor fd(::openat(descriptor(folder), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Gone or replaced by a link since it was looked at: it holds no plain file now.
        if (errno != ENOENT && errno != ELOOP) {
            error = last_error();
        }
        return -1;
    }
    if (::fstat(fd.get(), &status) != 0) {
        error = last_error();
        return -1;
    }
    return S_ISREG(status.st_mode) ? fd.release() : -1;
}

// Gives a file just created the permissions, owner and group of the original it copies, as far
// as this process may: only root gives a file away, and a group this process cannot set keeps
// the group's permissions off, so no one gains access the original did not give them. A drive
// that keeps no permissions (FAT) refuses both: the file then stays owner-only, which is no
// failure.
void take_access(int fd, const struct stat& original) {
    // Refused unless root, or the same owner and a group of ours: what did change is read back.
    (void)::fchown(fd, original.st_uid, original.st_gid);
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return;
    }
    mode_t mode = original.st_mode & 0777;
    if (now.st_gid != original.st_gid) {
        mode &= ~mode_t(S_IRWXG);
    }
    (void)::fchmod(fd, mode);
}

} // namespace

// This machine since it last started, and this set of process numbers on it (a container has its
// own).
std::string machine_identity() {
    std::ifstream boot("/proc/sys/kernel/random/boot_id");
    std::string text{std::istreambuf_iterator<char>(boot), std::istreambuf_iterator<char>()};
    std::array<char, 64> link{};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link.data(), link.size());
    text.append(link.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
    return text;
}

std::uint64_t current_process() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_gone(std::uint64_t id) {
    return id > 0 && id <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()) &&
           ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

void FolderHandle::_close_native(std::intptr_t native) noexcept {
    ::close(static_cast<int>(native));
}

// flock on the held folder itself: a lock belongs to the open folder, not to a name nor to a
// process, so two handles conflict even in one process, and it goes with the handle when a run is
// killed. (Record locks, open-file-description ones included, want a descriptor open for
// writing, which a folder never is.)
std::error_code FolderHandle::_lock_native() const {
    int result = 0;
    while ((result = ::flock(static_cast<int>(_native), LOCK_EX | LOCK_NB)) != 0 &&
           errno == EINTR) {
    }
    if (result == 0) {
        _lock = _native;
        return {};
    }
    if (errno == EWOULDBLOCK) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    // NFS without its lock service and a few FUSE servers keep no locks: the run goes on as
    // before there were any.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
        _lock = CLOSED;
        return {};
    }
    return last_error();
}

void FolderHandle::_unlock_native() const noexcept {
    if (_lock != CLOSED) {
        ::flock(static_cast<int>(_lock), LOCK_UN);
        _lock = CLOSED;
    }
}

FolderHandle open_folder(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = last_error();
        return {};
    }
    return {fd, path};
}

FolderHandle open_subfolder(const FolderHandle& parent, const std::filesystem::path& name,
                            std::error_code& error) {
    error.clear();
    const int fd = ::openat(descriptor(parent), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = last_error();
        return {};
    }
    return {fd, parent / name};
}

std::vector<FolderEntry> folder_entries(const FolderHandle& folder, std::error_code& error) {
    error.clear();
    // A descriptor of its own: reading a folder moves the descriptor's position.
    const int fd = ::openat(descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        error = last_error();
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            FileKind kind = FileKind::OTHER;
            switch (entry->d_type) {
            case DT_REG:
                kind = FileKind::FILE;
                break;
            case DT_LNK:
                kind = FileKind::LINK;
                break;
            case DT_DIR:
                kind = FileKind::FOLDER;
                break;
            case DT_UNKNOWN:
                kind = file_info(folder, entry->d_name).kind;
                break;
            default:
                break;
            }
            entries.push_back({entry->d_name, kind});
        }
        errno = 0;
    }
    if (errno != 0) {
        error = last_error();
        entries.clear();
    }
    ::closedir(listing);
    return entries;
}

FileInfo file_info(const FolderHandle& folder, const std::filesystem::path& name) {
    struct stat status {};
    if (!stat_in(folder, name, status)) {
        return {};
    }
    return {kind_of_mode(status.st_mode),
            static_cast<std::uint64_t>(status.st_nlink),
            static_cast<std::uint64_t>(status.st_size),
            file_time(status.st_mtim),
            file_time(status.st_ctim),
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileTime> modified_time(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return file_time(status.st_mtim);
}

std::optional<std::uint64_t> mount_of(const FolderHandle& folder) {
    struct statx status {};
    if (::statx(descriptor(folder), "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 &&
        (status.stx_mask & STATX_MNT_ID)) {
        return status.stx_mnt_id;
    }
    // Kernels before 5.8 tell it only in the descriptor's own information.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor(folder)));
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("mnt_id:")) {
            std::uint64_t id = 0;
            const char* start = line.c_str() + line.find_first_not_of(" \t", 7);
            if (std::from_chars(start, line.c_str() + line.size(), id).ec == std::errc{}) {
                return id;
            }
        }
    }
    return std::nullopt;
}

std::error_code set_file_attributes(const FolderHandle& folder, const std::filesystem::path& name,
                                    std::uint32_t attributes) {
    const Opened file(folder, name);
    if (file.get() < 0) {
        return last_error();
    }
    const AttributeStore* store = store_for(file.get());
    if (!store) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return store->write(file.get(), attributes);
}

std::optional<std::uint32_t> file_attributes(const FolderHandle& folder,
                                             const std::filesystem::path& name) {
    const Opened file(folder, name);
    if (file.get() < 0) {
        return std::nullopt;
    }
    const AttributeStore* store = store_for(file.get());
    return store ? store->read(file.get()) : 0;
}

bool keeps_file_attributes(const FolderHandle& folder) {
    return !file_system_type(descriptor(folder)) || store_for(descriptor(folder)) != nullptr;
}

void notify_folder_changed(const std::filesystem::path&) {
    // File managers on POSIX systems watch folders themselves.
}

std::error_code write_new_file(const FolderHandle& folder, const std::filesystem::path& name,
                               std::string_view bytes, std::optional<FileTime> modified,
                               const std::optional<std::filesystem::path>& access_of) {
    struct stat original {};
    const bool takes_access =
        access_of && stat_in(folder, *access_of, original) && S_ISREG(original.st_mode);
    // Owner-only until it has the original's access: the bytes may be the user's private lines.
    Descriptor file(::openat(descriptor(folder), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             takes_access ? 0600 : 0666));
    if (file.get() < 0) {
        return last_error();
    }
    if (takes_access) {
        take_access(file.get(), original);
    }
    int failure = 0;
    while (!bytes.empty() && failure == 0) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            failure = errno;
        }
    }
    if (failure == 0 && modified) {
        const auto since_epoch = modified->time_since_epoch();
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
        const struct timespec times[2] = {
            {0, UTIME_OMIT},
            {static_cast<time_t>(seconds.count()),
             static_cast<long>((since_epoch - seconds).count())},
        };
        // The file works without its time, so a file system that refuses it is no failure.
        ::futimens(file.get(), times);
    }
    if (failure == 0 && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    // A delayed write error (a full disk over NFS) surfaces only here.
    if (::close(file.release()) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlinkat(descriptor(folder), name.c_str(), 0);
    }
    return {failure, std::generic_category()};
}

std::error_code replace_file(const FolderHandle& folder, const std::filesystem::path& source,
                             const std::filesystem::path& target) {
    if (::renameat(descriptor(folder), source.c_str(), descriptor(folder), target.c_str()) != 0) {
        return last_error();
    }
    // The new name lives in the folder: flush it too, or a power loss may bring back the old file.
    // Some file systems cannot flush a folder; the rename has happened all the same.
    ::fsync(descriptor(folder));
    return {};
}

std::error_code remove_file(const FolderHandle& folder, const std::filesystem::path& name) {
    if (::unlinkat(descriptor(folder), name.c_str(), 0) != 0 && errno != ENOENT) {
        return last_error();
    }
    return {};
}

std::optional<std::string> read_file(const FolderHandle& folder, const std::filesystem::path& name,
                                     std::uint64_t max_bytes, std::error_code& error) {
    struct stat status {};
    const Descriptor file(open_plain(folder, name, error, status));
    if (file.get() < 0) {
        return std::nullopt;
    }
    // A sparse file may claim a gigabyte it does not hold: the size is looked at first.
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::string bytes;
    if ((error = read_all(file.get(), bytes, static_cast<std::size_t>(max_bytes) + 1))) {
        return std::nullopt;
    }
    if (bytes.size() > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    return bytes;
}

OpenedFile open_file(const FolderHandle& folder, const std::filesystem::path& name,
                     std::error_code& error) {
    struct stat status {};
    const int fd = open_plain(folder, name, error, status);
    if (fd < 0) {
        if (!error) {
            error = std::make_error_code(std::errc::invalid_argument);
        }
        return {};
    }
    // Later reads wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, file_time(status.st_mtim)};
}

void allow_many_open_files() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::optional<std::size_t> open_files_left() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    DIR* const listing = ::opendir("/dev/fd");
    if (listing == nullptr) {
        return errno == EMFILE || errno == ENFILE ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // A new descriptor takes the lowest free number below the limit: one inherited above it
    // takes no place. The listing's own is among the entries.
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    std::size_t in_use = 0;
    while (const dirent* entry = ::readdir(listing)) {
        std::size_t number = 0;
        const char* const end = entry->d_name + std::strlen(entry->d_name);
        const auto [stop, failure] = std::from_chars(entry->d_name, end, number);
        in_use += failure == std::errc() && stop == end && number < allowed;
    }
    ::closedir(listing);
    in_use = in_use > 0 ? in_use - 1 : 0;
    return allowed - std::min(in_use, allowed);
}

std::vector<std::filesystem::path> command_line_arguments(int argc, char* argv[]) {
    return argc > 1 ? std::vector<std::filesystem::path>(argv + 1, argv + argc)
                    : std::vector<std::filesystem::path>{};
}

std::optional<std::string> native_error_text(const std::error_code&) {
    // Every POSIX code is an errno value, which the shared table or the C library reads.
    return std::nullopt;
}

} // namespace kestrix::platform
