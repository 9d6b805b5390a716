#include "platform.h"

#include "attribute_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrix::platform {

namespace {

// Which store keeps Windows attributes on which file system, by `statfs` type. Where a type has
// several rows, the first store that answers for the path is used: FUSE serves ntfs-3g as well as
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

// The file system the path itself lies on, a link not followed; nothing when it cannot be told.
std::optional<std::uint32_t> file_system_type(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct statfs info {};
    const int result = ::fstatfs(fd, &info);
    ::close(fd);
    if (result != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(info.f_type);
}

// The store that keeps the path's attributes; nullptr where the file system keeps none.
const AttributeStore* store_for(const std::filesystem::path& path, std::uint32_t type) {
    const bool listed = std::ranges::any_of(
        FILE_SYSTEMS, [type](const FileSystem& file_system) { return file_system.type == type; });
    const std::uint32_t row_type = listed ? type : ANY_OTHER;
    for (const FileSystem& file_system : FILE_SYSTEMS) {
        if (file_system.type == row_type && file_system.store->read(path)) {
            return file_system.store;
        }
    }
    return nullptr;
}

} // namespace

void set_file_attributes(const std::filesystem::path& path, std::uint32_t attributes) {
    const std::optional<std::uint32_t> type = file_system_type(path);
    if (const AttributeStore* store = type ? store_for(path, *type) : nullptr) {
        store->write(path, attributes);
    }
}

std::optional<std::uint32_t> file_attributes(const std::filesystem::path& path) {
    const std::optional<std::uint32_t> type = file_system_type(path);
    if (!type) {
        return std::nullopt;
    }
    const AttributeStore* store = store_for(path, *type);
    return store ? store->read(path) : 0;
}

bool keeps_file_attributes(const std::filesystem::path& folder) {
    const std::optional<std::uint32_t> type = file_system_type(folder);
    return !type || store_for(folder, *type) != nullptr;
}

void notify_folder_changed(const std::filesystem::path&) {
    // File managers on POSIX systems watch folders themselves.
}

std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes) {
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return {errno, std::generic_category()};
    }
    int failure = 0;
    while (!bytes.empty() && failure == 0) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            failure = errno;
        }
    }
    if (failure == 0 && ::fsync(descriptor) != 0) {
        failure = errno;
    }
    // A delayed write error (a full disk over NFS) surfaces only here.
    if (::close(descriptor) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(file.c_str());
    }
    return {failure, std::generic_category()};
}

std::error_code replace_file(const std::filesystem::path& source,
                             const std::filesystem::path& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
        return {errno, std::generic_category()};
    }
    // The new name lives in the folder: flush it too, or a power loss may bring back the old file.
    // Some file systems cannot flush a folder; the rename has happened all the same.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

std::error_code remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return {errno, std::generic_category()};
    }
    return {};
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
