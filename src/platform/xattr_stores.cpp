#include "attribute_stores.h"
#include "platform.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

using namespace kestrix::file_attributes;

namespace kestrix::platform {

namespace {

// Flags that describe the kind of object rather than a setting.
constexpr std::uint32_t KIND_FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY;

// --- user.DOSATTRIB: "0x" and the value in hexadecimal, without a terminating NUL ---

constexpr const char* DOS_ATTRIB_NAME = "user.DOSATTRIB";

std::error_code last_error() {
    return {errno, std::generic_category()};
}

std::optional<std::uint32_t> read_dos_attrib(int fd) {
    std::array<char, 32> text{};
    const ssize_t length = ::fgetxattr(fd, DOS_ATTRIB_NAME, text.data(), text.size());
    if (length < 0) {
        // ENODATA: the file system keeps the attribute, this file just has none.
        return errno == ENODATA ? std::optional<std::uint32_t>(0) : std::nullopt;
    }
    if (length <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return 0;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + length, value, 16);
    return error == std::errc{} ? value : 0;
}

std::error_code write_dos_attrib(int fd, std::uint32_t attributes) {
    // Windows does not store the kind flags; a set without settings is no attribute at all.
    const std::uint32_t stored = attributes & ~KIND_FLAGS;
    if (stored == 0) {
        return ::fremovexattr(fd, DOS_ATTRIB_NAME) == 0 || errno == ENODATA ? std::error_code()
                                                                            : last_error();
    }
    std::array<char, 16> text{'0', 'x'};
    const auto end = std::to_chars(text.data() + 2, text.data() + text.size(), stored, 16).ptr;
    if (::fsetxattr(fd, DOS_ATTRIB_NAME, text.data(), static_cast<std::size_t>(end - text.data()),
                    0) != 0) {
        return last_error();
    }
    return {};
}

// --- A 32-bit word of Windows attributes, as the NTFS drivers and the SMB client offer it ---

struct Word {
    const char* name;
    bool big_endian;
};

constexpr Word NTFS_3G_WORD{"system.ntfs_attrib_be", true};
constexpr Word NTFS3_WORD{"system.ntfs_attrib", false};
constexpr Word CIFS_WORD{"user.cifs.dosattrib", false};

std::uint32_t from_big_endian(const std::array<unsigned char, 4>& bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

std::array<unsigned char, 4> to_big_endian(std::uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

template <const Word& WORD> std::optional<std::uint32_t> read_word(int fd) {
    std::array<unsigned char, 4> bytes{};
    if (::fgetxattr(fd, WORD.name, bytes.data(), bytes.size()) != 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    if (WORD.big_endian) {
        value = from_big_endian(bytes);
    } else {
        std::memcpy(&value, bytes.data(), bytes.size());
    }
    return value;
}

// The set as Windows itself hands it to these drivers: a folder always carries the directory
// bit, and a file without settings is NORMAL (over SMB a zero would mean "leave unchanged").
std::uint32_t windows_word(int fd, std::uint32_t attributes) {
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    const std::uint32_t settings = attributes & ~KIND_FLAGS;
    if (folder) {
        return settings | FILE_ATTRIBUTE_DIRECTORY;
    }
    return settings != 0 ? settings : FILE_ATTRIBUTE_NORMAL;
}

template <const Word& WORD> std::error_code write_word(int fd, std::uint32_t attributes) {
    const std::uint32_t value = windows_word(fd, attributes);
    std::array<unsigned char, 4> bytes{};
    if (WORD.big_endian) {
        bytes = to_big_endian(value);
    } else {
        std::memcpy(bytes.data(), &value, bytes.size());
    }
    if (::fsetxattr(fd, WORD.name, bytes.data(), bytes.size(), 0) != 0) {
        return last_error();
    }
    return {};
}

} // namespace

const AttributeStore DOS_ATTRIB_STORE = {read_dos_attrib, write_dos_attrib};
const AttributeStore NTFS_3G_STORE = {read_word<NTFS_3G_WORD>, write_word<NTFS_3G_WORD>};
const AttributeStore NTFS3_STORE = {read_word<NTFS3_WORD>, write_word<NTFS3_WORD>};
const AttributeStore CIFS_STORE = {read_word<CIFS_WORD>, write_word<CIFS_WORD>};

} // namespace kestrix::platform
