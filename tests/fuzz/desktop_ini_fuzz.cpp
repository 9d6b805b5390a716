// desktop.ini bytes through the editor, checked against an independent reading of the file as
// Windows reads it: an apply points the shell at our icon and keeps everything else, applying
// again changes nothing, and each way of restoring gives back what the folder had.

#include "desktop_ini.h"
#include "fuzz_target.h"
#include "ini_reading.h"

#include <algorithm>

namespace {

using namespace ini_reading;
using kestrix::desktop_ini::icon_location;
using kestrix::desktop_ini::with_our_icon;
using kestrix::desktop_ini::without_icon;

bool same_encoding(const IniFile& a, const IniFile& b) {
    return a.mark == b.mark && a.utf16 == b.utf16 && a.big_endian == b.big_endian &&
           a.dangling == b.dangling;
}

bool ends_line(const Units& line) {
    return !line.empty() && (line.back() == u'\n' || line.back() == u'\r');
}

// The line holding the text and an end, as the editor writes new lines.
bool is_line(const Units& line, std::string_view text) {
    return line == units_of(text) + u"\n" || line == units_of(text) + u"\r\n" ||
           line == units_of(text) + u"\r";
}

bool is_our_entry(const Entry& entry) {
    return same_name(entry.key, "IconResource") && entry.value == units_of("folder_icon.ico,0");
}

// What Windows reads of the file once the icon keys of its shell section are gone: what an apply
// keeps, and what a restore without the saved copy gives back.
std::vector<Section> without_icon_keys(const IniFile& file) {
    std::vector<Section> sections = file.sections;
    if (file.shell_section) {
        std::erase_if(sections[*file.shell_section].entries,
                      [](const Entry& entry) { return is_icon_key(entry); });
    }
    return sections;
}

bool has_entries(const std::vector<Section>& sections) {
    return std::any_of(sections.begin(), sections.end(),
                       [](const Section& section) { return !section.entries.empty(); });
}

Units joined(const std::vector<Units>& lines) {
    Units text;
    for (const Units& line : lines) {
        text += line;
    }
    return text;
}

// The lines of the file that an apply must keep byte for byte, with where they stand.
std::vector<Units> kept_lines(const IniFile& file) {
    std::vector<bool> icon_line(file.lines.size(), false);
    if (file.shell_section) {
        for (const Entry& entry : file.sections[*file.shell_section].entries) {
            icon_line[entry.line] = is_icon_key(entry);
        }
    }
    std::vector<Units> lines;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (!icon_line[i]) {
            lines.push_back(file.lines[i]);
        }
    }
    return lines;
}

void check_apply(const IniFile& own, const std::string& applied) {
    require(with_our_icon(applied) == applied, "an apply of an apply is the apply");
    const IniFile edited = read_ini(applied);
    require(same_encoding(own, edited), "the edit keeps the mark, byte order and dangling byte");
    require(icon_location(applied) == "folder_icon.ico,0", "the edit points at our icon");

    // Windows' reading: our key first in the shell section, everything else as before.
    require(edited.shell_section.has_value(), "the edit has a shell section");
    std::vector<Section> got = edited.sections;
    std::vector<Entry>& shell = got[*edited.shell_section].entries;
    require(!shell.empty() && is_our_entry(shell.front()),
            "IconResource=folder_icon.ico,0 opens the shell section");
    require(is_line(edited.lines[edited.shell_header + 1], "IconResource=folder_icon.ico,0"),
            "our key is the line after the section's header");
    shell.erase(shell.begin());
    std::vector<Section> expected = without_icon_keys(own);
    if (!own.shell_section) {
        expected.push_back({units_of(".ShellClassInfo"), {}});
    }
    require(got == expected, "every other key and section reads as before");

    // And byte for byte: every other line kept in its order, the last perhaps given an end. Lines
    // the removal of an icon line brings together may read as one (a lone CR, then an empty
    // line: CR LF), so the bytes are compared, not the lines.
    std::vector<Units> after = edited.lines;
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(edited.shell_header) + 1);
    if (!own.shell_section) {
        require(!after.empty() && is_line(after.back(), "[.ShellClassInfo]"),
                "a missing shell section is added at the end");
        after.pop_back();
    }
    const Units before = joined(kept_lines(own));
    const Units after_bytes = joined(after);
    const bool last_given_an_end =
        !before.empty() && !ends_line(before) &&
        (after_bytes == before + u"\n" || after_bytes == before + u"\r\n" ||
         after_bytes == before + u"\r");
    require(after_bytes == before || last_given_an_end, "the edit keeps every other line's bytes");
}

void check_restore(std::string_view own_bytes, const IniFile& own, const std::string& applied) {
    // With the saved copy: it counts while our edit of it gives the file there, through any
    // number of applies, and restore then moves it back as it is.
    require(with_our_icon(own_bytes) == with_our_icon(applied), "the saved copy still counts");

    // Without it: only what the apply added goes.
    const std::optional<std::string> restored = without_icon(applied);
    std::vector<Section> expected = without_icon_keys(own);
    if (!restored) {
        require(!has_entries(expected), "a file is removed only when nothing of it is left");
        return;
    }
    const IniFile file = read_ini(*restored);
    require(same_encoding(own, file), "the restore keeps the mark, byte order and dangling byte");
    require(!icon_location(*restored), "the restore leaves no icon");
    std::vector<Section> got = file.sections;
    // An empty shell section at the end reads as the one an apply adds there.
    if (got != expected && own.shell_section == expected.size() - 1 &&
        expected.back().entries.empty()) {
        expected.pop_back();
    }
    require(got == expected, "the restore gives back every other key and section");

    // Where the apply added only our line, that line alone goes.
    const bool only_our_line_added =
        own.shell_section && kept_lines(own).size() == own.lines.size() &&
        ends_line(own.lines.back()) && own.shell_header + 1 < own.lines.size();
    const bool no_shell_section =
        !own.shell_section && (own.lines.empty() || ends_line(own.lines.back()));
    if ((only_our_line_added || no_shell_section) && has_entries(expected)) {
        require(*restored == own_bytes, "the restore gives the file back byte for byte");
    }
}

// Whatever the encoding, a value comes as well-formed UTF-8.
bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned lead = byte(i);
        // The sequence's length by its lead byte, and the lead's bits of the code point.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = lead & (0xFF >> (length == 1 ? 1 : length + 1));
        if ((lead >= 0x80 && lead < 0xC2) || lead >= 0xF5) {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (byte(i + k) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniFile own = read_ini(bytes);
    const std::string applied = with_our_icon(bytes);
    check_apply(own, applied);
    check_restore(bytes, own, applied);
    if (const auto location = icon_location(bytes)) {
        require(is_utf8(*location), "the icon's location comes as UTF-8");
    }
    return 0;
}
