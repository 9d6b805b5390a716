#include "desktop_ini.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kestrix::desktop_ini {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xFF\xFE";
constexpr std::string_view SHELL_SECTION = ".ShellClassInfo";
constexpr std::string_view OUR_KEY_LINE = "IconResource=folder_icon.ico,0";
constexpr std::array<std::string_view, 3> ICON_KEYS{"IconResource", "IconFile", "IconIndex"};

// One line of the file in its own code units: what it says, and how it ends (CR LF, LF, CR or
// nothing for a last line without an end).
template <typename Char> struct Line {
    std::basic_string<Char> body;
    std::basic_string<Char> end;
};

template <typename Char> std::vector<Line<Char>> split_lines(const std::basic_string<Char>& text) {
    std::vector<Line<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = start;
        while (stop < text.size() && text[stop] != Char('\r') && text[stop] != Char('\n')) {
            ++stop;
        }
        std::size_t after = stop;
        if (after < text.size() && text[after] == Char('\r')) {
            ++after;
        }
        if (after < text.size() && text[after] == Char('\n') &&
            (after == stop || text[stop] == Char('\r'))) {
            ++after;
        }
        lines.push_back({text.substr(start, stop - start), text.substr(stop, after - stop)});
        start = after;
    }
    return lines;
}

template <typename Char> std::basic_string<Char> widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

template <typename Char> bool is_blank(Char unit) {
    return unit == Char(' ') || unit == Char('\t');
}

template <typename Char> std::basic_string_view<Char> trimmed(std::basic_string_view<Char> text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Names in desktop.ini are ASCII and compared without regard to case, as the shell does.
template <typename Char> bool same_name(std::basic_string_view<Char> text, std::string_view name) {
    return std::equal(text.begin(), text.end(), name.begin(), name.end(), [](Char unit, char c) {
        const auto lower = [](auto u) { return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : u; };
        return lower(static_cast<char32_t>(unit)) == lower(static_cast<char32_t>(c));
    });
}

// The section a line opens, without its brackets; nothing when it opens none.
template <typename Char>
std::optional<std::basic_string_view<Char>> section_of(const std::basic_string<Char>& body) {
    const std::basic_string_view<Char> text = trimmed(std::basic_string_view<Char>(body));
    if (text.size() < 2 || text.front() != Char('[') || text.back() != Char(']')) {
        return std::nullopt;
    }
    return trimmed(text.substr(1, text.size() - 2));
}

template <typename Char> bool is_icon_key(const std::basic_string<Char>& body) {
    const std::basic_string_view<Char> text(body);
    const std::size_t equals = text.find(Char('='));
    if (equals == text.npos) {
        return false;
    }
    const auto key = trimmed(text.substr(0, equals));
    return std::any_of(ICON_KEYS.begin(), ICON_KEYS.end(),
                       [&](std::string_view name) { return same_name(key, name); });
}

// The lines left once the icon keys of [.ShellClassInfo] are gone, and the index of the first
// line of that section among them (the number of lines when the file has none).
template <typename Char> struct Stripped {
    std::vector<Line<Char>> lines;
    std::size_t shell_section;
};

template <typename Char> Stripped<Char> strip_icon_keys(const std::basic_string<Char>& text) {
    Stripped<Char> result{{}, 0};
    bool in_shell_section = false;
    bool shell_section_seen = false;
    for (Line<Char>& line : split_lines(text)) {
        if (const auto section = section_of(line.body)) {
            in_shell_section = same_name(*section, SHELL_SECTION);
            if (in_shell_section && !shell_section_seen) {
                shell_section_seen = true;
                result.shell_section = result.lines.size();
            }
        } else if (in_shell_section && is_icon_key(line.body)) {
            continue;
        }
        result.lines.push_back(std::move(line));
    }
    if (!shell_section_seen) {
        result.shell_section = result.lines.size();
    }
    return result;
}

template <typename Char> std::basic_string<Char> joined(const std::vector<Line<Char>>& lines) {
    std::basic_string<Char> text;
    for (const Line<Char>& line : lines) {
        text += line.body + line.end;
    }
    return text;
}

template <typename Char> std::basic_string<Char> pointed_at_our_icon(std::basic_string<Char> text) {
    Stripped<Char> stripped = strip_icon_keys(text);
    std::vector<Line<Char>>& lines = stripped.lines;
    // New lines end the way the file's first line does; CR LF, the shell's own, in a file of one
    // line without an end.
    std::basic_string<Char> end = widen<Char>("\r\n");
    const auto ended = std::find_if(lines.begin(), lines.end(),
                                    [](const Line<Char>& line) { return !line.end.empty(); });
    if (ended != lines.end()) {
        end = ended->end;
    }
    if (stripped.shell_section == lines.size()) {
        lines.push_back({widen<Char>("[") + widen<Char>(SHELL_SECTION) + widen<Char>("]"), {}});
    }
    const auto header = lines.begin() + static_cast<std::ptrdiff_t>(stripped.shell_section);
    for (auto line = lines.begin(); line <= header; ++line) {
        if (line->end.empty()) {
            line->end = end;
        }
    }
    lines.insert(header + 1, {widen<Char>(OUR_KEY_LINE), end});
    return joined(lines);
}

template <typename Char>
std::optional<std::basic_string<Char>> stripped_of_icon(const std::basic_string<Char>& text) {
    const std::vector<Line<Char>> lines = strip_icon_keys(text).lines;
    const bool anything_left = std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return !trimmed(std::basic_string_view<Char>(line.body)).empty() && !section_of(line.body);
    });
    if (!anything_left) {
        return std::nullopt;
    }
    return joined(lines);
}

template <typename Char>
std::optional<std::basic_string<Char>> icon_location_of(const std::basic_string<Char>& text) {
    std::optional<std::basic_string<Char>> resource;
    std::optional<std::basic_string<Char>> file;
    std::basic_string<Char> index = widen<Char>("0");
    bool in_shell_section = false;
    for (const Line<Char>& line : split_lines(text)) {
        if (const auto section = section_of(line.body)) {
            in_shell_section = same_name(*section, SHELL_SECTION);
            continue;
        }
        const std::basic_string_view<Char> body(line.body);
        const std::size_t equals = body.find(Char('='));
        if (!in_shell_section || equals == body.npos) {
            continue;
        }
        const auto key = trimmed(body.substr(0, equals));
        const std::basic_string<Char> value(trimmed(body.substr(equals + 1)));
        if (same_name(key, "IconResource")) {
            resource = value;
        } else if (same_name(key, "IconFile")) {
            file = value;
        } else if (same_name(key, "IconIndex")) {
            index = value;
        }
    }
    if (resource && !resource->empty()) {
        return resource;
    }
    if (file && !file->empty()) {
        return *file + Char(',') + index;
    }
    return std::nullopt;
}

bool is_utf16(std::string_view bytes) {
    return bytes.size() % 2 == 0 && bytes.starts_with(BYTE_ORDER_MARK);
}

std::u16string utf16_units(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = BYTE_ORDER_MARK.size(); i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return units;
}

std::string utf16_bytes(const std::u16string& units) {
    std::string bytes(BYTE_ORDER_MARK);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string utf8_bytes(const std::u16string& units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD; // a lone surrogate
        }
        if (code < 0x80) {
            bytes.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | code >> 6));
            bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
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
    return bytes;
}

} // namespace

std::string with_our_icon(std::string_view bytes) {
    if (is_utf16(bytes)) {
        return utf16_bytes(pointed_at_our_icon(utf16_units(bytes)));
    }
    return pointed_at_our_icon(std::string(bytes));
}

std::optional<std::string> without_icon(std::string_view bytes) {
    if (is_utf16(bytes)) {
        const auto units = stripped_of_icon(utf16_units(bytes));
        return units ? std::optional(utf16_bytes(*units)) : std::nullopt;
    }
    return stripped_of_icon(std::string(bytes));
}

std::optional<std::string> icon_location(std::string_view bytes) {
    if (is_utf16(bytes)) {
        const auto units = icon_location_of(utf16_units(bytes));
        return units ? std::optional(utf8_bytes(*units)) : std::nullopt;
    }
    return icon_location_of(std::string(bytes));
}

} // namespace kestrix::desktop_ini
