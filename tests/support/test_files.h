#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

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
