#include "platform/platform.h"

#include <sys/xattr.h>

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

std::string error_text(const std::error_code& error) {
    return error.message();
}

} // namespace kestrix::platform
