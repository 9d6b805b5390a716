#pragma once

#include <string>
#include <string_view>

// How a desktop.ini holds its text, found the way Windows' profile functions find it: a UTF-8
// byte-order mark, or a UTF-16 one in either byte order (a file of an odd length keeps its last
// byte dangling, unread), or else 8-bit text in the system's code page.
namespace kestrix::ini_encoding {

struct Layout {
    std::string_view mark;     // the byte-order mark, empty for 8-bit text
    std::string_view text;     // the bytes between the mark and a dangling byte
    std::string_view dangling; // an odd UTF-16 file's last byte
    bool utf16 = false;
    bool big_endian = false;
};

[[nodiscard]] Layout layout_of(std::string_view bytes);

// The UTF-16 text of a layout whose utf16 is set, in code units.
[[nodiscard]] std::u16string utf16_units(const Layout& layout);

// The whole file again around an edited text: the same mark, byte order and dangling byte.
[[nodiscard]] std::string file_bytes(const Layout& layout, const std::u16string& units);
[[nodiscard]] std::string file_bytes(const Layout& layout, std::string_view text);

// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_of_units(std::u16string_view units);

// UTF-8 of 8-bit text: the bytes themselves when they are UTF-8 already, else each byte read as
// Windows-1252, the code page of Windows in Portuguese (and in every western language).
[[nodiscard]] std::string utf8_of_8bit(std::string_view text);

} // namespace kestrix::ini_encoding
