#include "desktop_ini.h"

#include "ascii_case.h"
#include "ini_encoding.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kestrix::desktop_ini {

namespace {

constexpr std::string_view SHELL_SECTION = ".ShellClassInfo";
constexpr std::string_view OUR_KEY_LINE = "IconResource=folder_icon.ico,0";
constexpr std::array<std::string_view, 3> ICON_KEYS{"IconResource", "IconFile", "IconIndex"};

// One line of the file in its own code units: what it says, and how it ends (CR LF, LF, a lone CR
// or nothing for a last line without an end). Windows' profile functions end a line at LF and at a
// lone CR alike.
template <typename Char> struct Line {
    std::basic_string<Char> body;
    std::basic_string<Char> end;
};

template <typename Char> std::vector<Line<Char>> split_lines(const std::basic_string<Char>& text) {
    const std::basic_string<Char> ends{Char('\r'), Char('\n')};
    std::vector<Line<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = std::min(text.find_first_of(ends, start), text.size());
        std::size_t after = std::min(stop + 1, text.size());
        if (stop + 1 < text.size() && text[stop] == Char('\r') && text[stop + 1] == Char('\n')) {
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

// The white space Windows' profile functions skip around names and values (Ctrl-Z among it).
template <typename Char> bool is_blank(Char unit) {
    return unit == Char(' ') || unit == Char('\t') || unit == Char('\r') || unit == Char('\v') ||
           unit == Char('\f') || unit == Char(0x1A);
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

// The section a line opens: after blanks, '[' and the text up to the line's last ']', taken as
// it stands. Nothing when the line opens none.
template <typename Char>
std::optional<std::basic_string_view<Char>> section_of(const std::basic_string<Char>& body) {
    const std::basic_string_view<Char> text = trimmed(std::basic_string_view<Char>(body));
    const std::size_t close = text.rfind(Char(']'));
    if (text.empty() || text.front() != Char('[') || close == text.npos) {
        return std::nullopt;
    }
    return text.substr(1, close - 1);
}

// The key of a line holding one, trimmed; nothing for a line without '='.
template <typename Char>
std::optional<std::basic_string_view<Char>> key_of(const std::basic_string<Char>& body) {
    const std::basic_string_view<Char> text(body);
    const std::size_t equals = text.find(Char('='));
    if (equals == text.npos) {
        return std::nullopt;
    }
    return trimmed(text.substr(0, equals));
}

template <typename Char> bool is_icon_key(const std::basic_string<Char>& body) {
    const auto key = key_of(body);
    return key && std::any_of(ICON_KEYS.begin(), ICON_KEYS.end(),
                              [&](std::string_view name) { return same_ascii_name(*key, name); });
}

// Windows reads the first [.ShellClassInfo] and no later one: marks the lines in that section,
// its first line included.
template <typename Char> std::vector<bool> in_shell_section(const std::vector<Line<Char>>& lines) {
    std::vector<bool> inside(lines.size(), false);
    bool seen = false;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto section = section_of(lines[i].body)) {
            in_section = !seen && same_ascii_name(*section, SHELL_SECTION);
            seen = seen || in_section;
        }
        inside[i] = in_section;
    }
    return inside;
}

// The lines left once the icon keys of the shell section are gone, the index of that section's
// first line among them (the number of lines when the file has none), and the lines taken out.
template <typename Char> struct Stripped {
    std::vector<Line<Char>> lines;
    std::size_t shell_section;
    std::vector<Line<Char>> removed;
};

template <typename Char> Stripped<Char> strip_icon_keys(const std::basic_string<Char>& text) {
    std::vector<Line<Char>> lines = split_lines(text);
    const std::vector<bool> inside = in_shell_section(lines);
    Stripped<Char> result{{}, 0, {}};
    bool section_seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (inside[i] && !section_seen) {
            section_seen = true;
            result.shell_section = result.lines.size();
        } else if (inside[i] && is_icon_key(lines[i].body)) {
            result.removed.push_back(std::move(lines[i]));
            continue;
        }
        result.lines.push_back(std::move(lines[i]));
    }
    if (!section_seen) {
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
    // A lone CR before a line that opens with LF would be read back as one CR LF, swallowing
    // that empty line: our line ends with CR LF there.
    const auto next = header + 1;
    if (end == widen<Char>("\r") && next != lines.end() && next->body.empty() &&
        !next->end.empty() && next->end.front() == Char('\n')) {
        end = widen<Char>("\r\n");
    }
    lines.insert(next, {widen<Char>(OUR_KEY_LINE), end});
    return joined(lines);
}

template <typename Char>
std::optional<std::basic_string<Char>> stripped_of_icon(const std::basic_string<Char>& text) {
    Stripped<Char> stripped = strip_icon_keys(text);
    std::vector<Line<Char>>& lines = stripped.lines;
    // A header that is the file's last line and held our key alone is the one an apply added.
    if (stripped.shell_section + 1 == lines.size() && stripped.removed.size() == 1 &&
        trimmed(std::basic_string_view<Char>(stripped.removed.front().body)) ==
            widen<Char>(OUR_KEY_LINE)) {
        lines.pop_back();
    }
    const bool anything_left = std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return !trimmed(std::basic_string_view<Char>(line.body)).empty() && !section_of(line.body);
    });
    if (!anything_left) {
        return std::nullopt;
    }
    return joined(lines);
}

// The value of each icon key of the shell section, the first of each name counting, as Windows
// reads them.
template <typename Char>
std::optional<std::basic_string<Char>> icon_location_of(const std::basic_string<Char>& text) {
    std::array<std::optional<std::basic_string<Char>>, ICON_KEYS.size()> values;
    const std::vector<Line<Char>> lines = split_lines(text);
    const std::vector<bool> inside = in_shell_section(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto key = key_of(lines[i].body);
        if (!inside[i] || !key || section_of(lines[i].body)) {
            continue;
        }
        for (std::size_t k = 0; k < ICON_KEYS.size(); ++k) {
            if (!values[k] && same_ascii_name(*key, ICON_KEYS[k])) {
                const std::basic_string_view<Char> body(lines[i].body);
                values[k] = std::basic_string<Char>(trimmed(body.substr(body.find(Char('=')) + 1)));
            }
        }
    }
    const auto& [resource, file, index] = values;
    if (resource && !resource->empty()) {
        return resource;
    }
    if (file && !file->empty()) {
        return *file + Char(',') + index.value_or(widen<Char>("0"));
    }
    return std::nullopt;
}

} // namespace

std::string with_our_icon(std::string_view bytes) {
    const ini_encoding::Layout layout = ini_encoding::layout_of(bytes);
    if (layout.utf16) {
        return ini_encoding::file_bytes(layout,
                                        pointed_at_our_icon(ini_encoding::utf16_units(layout)));
    }
    return ini_encoding::file_bytes(layout, pointed_at_our_icon(std::string(layout.text)));
}

std::optional<std::string> without_icon(std::string_view bytes) {
    const ini_encoding::Layout layout = ini_encoding::layout_of(bytes);
    if (layout.utf16) {
        const auto units = stripped_of_icon(ini_encoding::utf16_units(layout));
        return units ? std::optional(ini_encoding::file_bytes(layout, *units)) : std::nullopt;
    }
    const auto text = stripped_of_icon(std::string(layout.text));
    return text ? std::optional(ini_encoding::file_bytes(layout, *text)) : std::nullopt;
}

std::optional<std::string> icon_location(std::string_view bytes) {
    const ini_encoding::Layout layout = ini_encoding::layout_of(bytes);
    if (layout.utf16) {
        const auto units = icon_location_of(ini_encoding::utf16_units(layout));
        return units ? std::optional(ini_encoding::utf8_of_units(*units)) : std::nullopt;
    }
    const auto text = icon_location_of(std::string(layout.text));
    return text ? std::optional(ini_encoding::utf8_of_8bit(*text)) : std::nullopt;
}

} // namespace kestrix::desktop_ini
