#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// Writes a file whole, replacing any earlier one, and returns its path. A test whose own files
// cannot be written proves nothing, so that throws.
inline std::filesystem::path write_bytes(const std::filesystem::path& file,
                                         std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("the test could not write " + file.string());
    }
    return file;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text as UTF-16 LE with its byte-order mark, the way Windows writes its own desktop.ini.
inline std::string utf16_file(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Makes a symbolic link, to a folder when `to_folder`. Windows makes them only with a privilege or
// in developer mode, and Wine not at all: there it returns false and the test skips. Elsewhere a
// link that cannot be made is the test's own failure, so that throws.
inline bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link,
                         bool to_folder = false) {
    std::error_code error;
    if (to_folder) {
        std::filesystem::create_directory_symlink(target, link, error);
    } else {
        std::filesystem::create_symlink(target, link, error);
    }
#ifndef _WIN32
    if (error) {
        throw std::filesystem::filesystem_error("the test could not make a link", target, link,
                                                error);
    }
#endif
    return !error;
}

#define KESTRIX_SYMLINK_OR_SKIP(...)                                                               \
    if (!make_symlink(__VA_ARGS__)) {                                                              \
        GTEST_SKIP() << "this system makes no symbolic links here";                                \
    }
