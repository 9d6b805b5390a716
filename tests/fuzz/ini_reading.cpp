/*
 * Turns the bytes of a desktop.ini into lines, sections and entries. text_units settles the
 * encoding and widens the bytes to code units; read_ini cuts these into lines, then takes each
 * line as a header, an entry or nothing. The lines keep their ends, so joined they give back all
 * the text after the mark, less a dangling byte. For UTF-16 the mark and the dangling byte are
 * views of the caller's bytes, which must outlive the IniFile.
 */
#include "ini_reading.h"

#include <algorithm>

namespace ini_reading {

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// LF is not among them: read_ini takes it off a line before trimming, and leaves the CR of a CR LF
// to be trimmed here.
bool is_blank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\v' || unit == u'\f' ||
           unit == 0x1A;
}

Units trimmed(const Units& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_blank(text[first])) {
        ++first;
    }
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

Units text_units(IniFile& file, std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.starts_with(UTF8_MARK)) {
        file.mark = UTF8_MARK;
    } else if (bytes.size() >= 2 &&
               ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        file.mark = bytes.substr(0, 2);
        file.utf16 = true;
        file.big_endian = byte(0) == 0xFE;
        if (bytes.size() % 2 != 0) {
            file.dangling = bytes.substr(bytes.size() - 1);
        }
    }
    Units units;
    if (file.utf16) {
        // Stops before an unpaired last byte: FF FE 41 00 42 gives the single unit 0x0041, and 42
        // stays in dangling.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(file.big_endian ? byte(i) << 8 | byte(i + 1)
                                                                  : byte(i + 1) << 8 | byte(i)));
        }
    } else {
        // UTF-8 is not decoded: a character of two bytes becomes two units.
        for (std::size_t i = file.mark.size(); i < bytes.size(); ++i) {
            units.push_back(byte(i));
        }
    }
    return units;
}

} // namespace

bool same_name(const Units& text, std::string_view ascii) {
    const auto lower = [](char16_t unit) -> char16_t {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    };
    // The sizes are compared first, so that std::equal cannot run past the end of ascii.
    return text.size() == ascii.size() &&
           std::equal(text.begin(), text.end(), ascii.begin(),
                      [&](char16_t unit, char c) { return lower(unit) == lower(char16_t(c)); });
}

bool is_icon_key(const Entry& entry) {
    return entry.value && (same_name(entry.key, "IconResource") ||
                           same_name(entry.key, "IconFile") || same_name(entry.key, "IconIndex"));
}

Units units_of(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

IniFile read_ini(std::string_view bytes) {
    IniFile file;
    const Units units = text_units(file, bytes);
    // A line ends at LF, at CR LF and at a lone CR.
    for (std::size_t start = 0; start < units.size();) {
        std::size_t next = start;
        while (next < units.size() && units[next] != u'\n' && units[next] != u'\r') {
            ++next;
        }
        if (next < units.size()) {
            next +=
                units[next] == u'\r' && next + 1 < units.size() && units[next + 1] == u'\n' ? 2 : 1;
        }
        file.lines.push_back(units.substr(start, next - start));
        start = next;
    }
    // The nameless section takes entries met before any header, so back() is valid below and
    // shell_section is never 0.
    file.sections.push_back({});
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        Units body = file.lines[i];
        if (!body.empty() && body.back() == u'\n') {
            body.pop_back();
        }
        body = trimmed(body);
        if (body.empty()) {
            continue;
        }
        // A header names its section up to the line's last ']'.
        const std::size_t close = body.rfind(u']');
        // "[a]b]" names the section "a]b". Blanks inside the brackets stay in the name, and a '['
        // line without ']' falls through to be an entry.
        if (body.front() == u'[' && close != Units::npos) {
            file.sections.push_back({body.substr(1, close - 1), {}});
            if (!file.shell_section && same_name(*file.sections.back().name, ".ShellClassInfo")) {
                file.shell_section = file.sections.size() - 1;
                file.shell_header = i;
            }
            continue;
        }
        // The first '=' splits the line: "a=b=c" has the value "b=c", and "a=" an empty value
        // rather than none. Without '=', npos makes the whole line the key.
        const std::size_t equals = body.find(u'=');
        Entry entry{trimmed(body.substr(0, equals)), std::nullopt, i};
        if (equals != Units::npos) {
            entry.value = trimmed(body.substr(equals + 1));
        }
        file.sections.back().entries.push_back(std::move(entry));
    }
    return file;
}

} // namespace ini_reading
