/*
 * Splits a file's bytes into mark, text and dangling byte, turns the text into UTF-8 for reading,
 * and joins an edited text back into a whole file. layout_of comes first: when it sets utf16, the
 * text goes through utf16_units and utf8_of_units, otherwise through utf8_of_8bit. The same Layout
 * then goes to the matching file_bytes overload. A Layout holds views, so the bytes given to
 * layout_of must outlive it.
 */
#include "ini_encoding.h"

#include <array>

namespace kestrix::ini_encoding {

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";

// Windows-1252 from 0x80 to 0x9F; its five unassigned bytes map to the C1 controls, as Windows
// maps them.
constexpr std::array<char16_t, 32> CP1252_HIGH{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Goes through unsigned char because a signed char would turn 0xE9 into a huge unsigned value and
// break every comparison and shift below.
unsigned byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

void append_utf8(std::string& bytes, char32_t code) {
    if (code < 0x80) {
        bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | code >> 6));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6.
        bytes.push_back(static_cast<char>(0xE0 | code >> 12));
        bytes.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | code >> 18));
        bytes.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Well-formed UTF-8 as Unicode defines it: no overlong form, no surrogate, nothing past U+10FFFF.
bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned lead = byte_at(bytes, i);
        // 0 marks a byte that cannot lead: 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1
        // would start overlong forms, and 0xF5 upwards would pass U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        // Rejects a sequence cut off by the end, which also keeps the reads below in bounds.
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte_at(bytes, i + k) & 0xC0) != 0x80) {
                return false;
            }
        }
        if (length > 2) {
            const unsigned second = byte_at(bytes, i + 1);
            // These leads narrow the second byte: after E0 or F0 a low one is overlong, after ED a
            // high one is a surrogate, after F4 a high one passes U+10FFFF.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

Layout layout_of(std::string_view bytes) {
    Layout layout;
    if (bytes.starts_with(UTF8_MARK)) {
        layout.mark = UTF8_MARK;
    } else if (bytes.starts_with(UTF16_LE_MARK) || bytes.starts_with(UTF16_BE_MARK)) {
        layout.mark = bytes.substr(0, 2);
        layout.utf16 = true;
        layout.big_endian = bytes.starts_with(UTF16_BE_MARK);
        // The mark takes two bytes, so an odd total means an odd text: 7 bytes split into 2, 4 and
        // 1.
        if (bytes.size() % 2 != 0) {
            layout.dangling = bytes.substr(bytes.size() - 1);
        }
    }
    layout.text = bytes.substr(layout.mark.size(),
                               bytes.size() - layout.mark.size() - layout.dangling.size());
    return layout;
}

std::u16string utf16_units(const Layout& layout) {
    std::u16string units;
    units.reserve(layout.text.size() / 2);
    for (std::size_t i = 0; i + 1 < layout.text.size(); i += 2) {
        const unsigned first = byte_at(layout.text, i);
        const unsigned second = byte_at(layout.text, i + 1);
        units.push_back(
            static_cast<char16_t>(layout.big_endian ? first << 8 | second : second << 8 | first));
    }
    return units;
}

std::string file_bytes(const Layout& layout, const std::u16string& units) {
    std::string bytes(layout.mark);
    bytes.reserve(layout.mark.size() + 2 * units.size() + layout.dangling.size());
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes.push_back(layout.big_endian ? high : low);
        bytes.push_back(layout.big_endian ? low : high);
    }
    return bytes.append(layout.dangling);
}

std::string file_bytes(const Layout& layout, std::string_view text) {
    return std::string(layout.mark).append(text).append(layout.dangling);
}

std::string utf8_of_units(std::u16string_view units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the increment consumes the low
            // surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        append_utf8(bytes, code);
    }
    return bytes;
}

std::string utf8_of_8bit(std::string_view text) {
    // Decided for the whole text: one malformed sequence makes every byte count as Windows-1252,
    // even those that form valid UTF-8 elsewhere.
    if (is_utf8(text)) {
        return std::string(text);
    }
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned byte = byte_at(text, i);
        // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so only that range needs
        // the table.
        append_utf8(bytes, byte >= 0x80 && byte < 0xA0 ? CP1252_HIGH[byte - 0x80] : byte);
    }
    return bytes;
}

} // namespace kestrix::ini_encoding
