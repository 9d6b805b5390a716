#include "platform/platform.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace kestrix::platform {

namespace {

// Where Wine and Samba keep Windows attributes on a POSIX file system: "0x" and the value in
// hexadecimal, without a terminating NUL.
constexpr const char* DOS_ATTRIBUTE_NAME = "user.DOSATTRIB";

// Flags that describe the kind of object rather than a setting; Windows does not store them.
constexpr std::uint32_t NOT_STORED = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY;

} // namespace

void set_file_attributes(const std::filesystem::path& path, std::uint32_t attributes) {
    const std::uint32_t stored = attributes & ~NOT_STORED;
    if (stored == 0) {
        ::removexattr(path.c_str(), DOS_ATTRIBUTE_NAME);
        return;
    }
    std::array<char, 16> text{'0', 'x'};
    const auto end = std::to_chars(text.data() + 2, text.data() + text.size(), stored, 16).ptr;
    ::setxattr(path.c_str(), DOS_ATTRIBUTE_NAME, text.data(),
               static_cast<std::size_t>(end - text.data()), 0);
}

std::optional<std::uint32_t> file_attributes(const std::filesystem::path& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        return std::nullopt;
    }
    std::array<char, 32> text{};
    const ssize_t length = ::getxattr(path.c_str(), DOS_ATTRIBUTE_NAME, text.data(), text.size());
    if (length <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return 0;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + length, value, 16);
    return error == std::errc{} ? value : 0;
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

std::optional<std::string> native_error_text(const std::error_code&) {
    // Every POSIX code is an errno value, which the shared table or the C library reads.
    return std::nullopt;
}

} // namespace kestrix::platform
