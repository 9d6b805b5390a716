#include "printable.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace kestrix {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text and the character it
// encodes; a length of 0 when the first byte begins none (overlong forms and surrogates
// included, as the standard has it).
std::pair<std::size_t, char32_t> utf8_character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, lead};
    }
    // The lead byte gives the length, its own bits of the character, and the least character
    // that needs that length.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t character = lead & (0x7F >> length);
    const char32_t lowest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    if (lead < 0xC2 || lead > 0xF4) {
        return {0, 0};
    }
    if (text.size() < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {0, 0};
        }
        character = (character << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    if (character < lowest || character > 0x10FFFF || surrogate) {
        return {0, 0};
    }
    return {length, character};
}

bool is_printable(char32_t character) {
    const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    // Python's splitlines and some log viewers break lines at these two.
    const bool separator = character == 0x2028 || character == 0x2029;
    // The bidirectional controls reorder what follows them: a name could show reversed, or
    // carry the rest of the line away with it.
    const bool bidirectional = character == 0x061C || character == 0x200E || character == 0x200F ||
                               (character >= 0x202A && character <= 0x202E) ||
                               (character >= 0x2066 && character <= 0x2069);
    return !control && !separator && !bidirectional;
}

void append_hex(std::string& out, unsigned char byte) {
    constexpr std::string_view DIGITS = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto [length, character] = utf8_character(text);
        if (length == 0 || !is_printable(character)) {
            const std::size_t bytes = std::max<std::size_t>(length, 1);
            if (character == U'\n' || character == U'\t' || character == U'\r') {
                out += character == U'\n' ? "\\n" : character == U'\t' ? "\\t" : "\\r";
            } else {
                for (std::size_t i = 0; i < bytes; ++i) {
                    append_hex(out, static_cast<unsigned char>(text[i]));
                }
            }
            text.remove_prefix(bytes);
            continue;
        }
        if (character == U'\\' && std::filesystem::path::preferred_separator != '\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

void print_line(std::FILE* stream, std::string_view text) {
    const std::string line = printable(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
}

} // namespace kestrix
