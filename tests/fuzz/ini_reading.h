#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// desktop.ini read the way Windows' profile functions read it, written apart from the editor so
// that a fault the two shared could not hide: the encoding by its byte-order mark, lines ended
// by LF, CR LF or a lone CR, blanks (Ctrl-Z among them) around names and values skipped, names
// compared without regard to ASCII case. Text stays in the file's own code units, bytes or UTF-16
// units, which is all a comparison of two readings needs.
namespace ini_reading {

using Units = std::u16string;

struct Entry {
    Units key;
    std::optional<Units> value; // nothing for a line without '='
    std::size_t line = 0;       // where it stands in IniFile::lines

    bool operator==(const Entry& other) const { return key == other.key && value == other.value; }
};

struct Section {
    std::optional<Units> name; // nothing for the lines before the first header
    std::vector<Entry> entries;

    bool operator==(const Section& other) const = default;
};

// Its mark and dangling byte are views of the bytes read.
struct IniFile {
    std::string_view mark;
    std::string_view dangling; // an odd UTF-16 file's last byte
    bool utf16 = false;
    bool big_endian = false;
    std::vector<Units> lines; // each with its end, as in the file
    // The lines before any header first, then one per header, in the file's order.
    std::vector<Section> sections;
    // The first [.ShellClassInfo], the one Windows reads, and the line of its header.
    std::optional<std::size_t> shell_section;
    std::size_t shell_header = 0;
};

IniFile read_ini(std::string_view bytes);

// IconResource, IconFile or IconIndex, in any case, with a value: Windows reads a line without
// '=' as no value at all.
bool is_icon_key(const Entry& entry);

bool same_name(const Units& text, std::string_view ascii);

Units units_of(std::string_view ascii);

} // namespace ini_reading
