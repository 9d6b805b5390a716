/*
 * Edits the text of a .directory in memory, line by line. lines_of cuts the bytes into views,
 * group_of and entry_of tell what a line is, and each walk keeps an in_entry flag that every
 * header sets anew, so keys of other groups pass untouched. with_icon puts our key in and takes
 * the other Icon keys out; without_icon undoes that, finding the lost keys in the original through
 * icon_lines. The views point into the caller's bytes, which must outlive them.
 */
#include "directory_file.h"

#include <vector>

namespace kestrix::directory_file {

namespace {

constexpr std::string_view ENTRY_GROUP = "Desktop Entry";
constexpr std::string_view ICON_KEY = "Icon";

struct Line {
    std::string_view text; // without its LF
    std::string_view end;  // "\n", or empty for a last line without one
};

// Joining the lines again gives the same bytes: "a\nb" becomes {"a", "\n"} and {"b", ""}, and a
// final LF starts no empty line after it. A CR stays at the end of text.
std::vector<Line> lines_of(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back({bytes, {}});
            break;
        }
        // The end is cut from bytes, not written as a literal, so it lies right behind text in
        // memory; without_icon counts on that.
        lines.push_back({bytes.substr(0, end), bytes.substr(end, 1)});
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r";
    const std::size_t first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// The group a header line opens, or nothing for any other line.
std::optional<std::string_view> group_of(const Line& line) {
    const std::string_view text = trimmed(line.text);
    // The two tests want different characters, so text holds at least two and size() - 2 cannot
    // wrap; "[]" gives an empty name.
    if (!text.starts_with('[') || !text.ends_with(']')) {
        return std::nullopt;
    }
    return text.substr(1, text.size() - 2);
}

struct Entry {
    std::string_view key; // before any [locale] or [$flags]
    bool plain = false;   // no [locale] or [$flags]
    std::string_view value;
};

std::optional<Entry> entry_of(const Line& line) {
    const std::string_view text = trimmed(line.text);
    const std::size_t equals = text.find('=');
    if (text.starts_with('#') || equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view full_key = trimmed(text.substr(0, equals));
    const std::size_t bracket = full_key.find('[');
    // Without a bracket, substr(0, npos) is the whole key. "Icon[pt_BR] = x" gives the key "Icon",
    // plain false and the value "x".
    return Entry{trimmed(full_key.substr(0, bracket)), bracket == std::string_view::npos,
                 trimmed(text.substr(equals + 1))};
}

// The line end an added line takes after a line: CR LF where that line has one.
std::string_view line_end_after(const Line& line) {
    return line.text.ends_with('\r') ? "\r\n" : "\n";
}

std::string joined(const Line& line) {
    return std::string(line.text) + std::string(line.end);
}

// The Icon keys of every [Desktop Entry] group, plain and localised: those with_icon takes out.
std::vector<Line> icon_lines(std::string_view bytes) {
    std::vector<Line> icons;
    bool in_entry = false;
    for (const Line& line : lines_of(bytes)) {
        if (const std::optional<std::string_view> group = group_of(line)) {
            in_entry = *group == ENTRY_GROUP;
        } else if (const std::optional<Entry> entry = entry_of(line);
                   in_entry && entry && entry->key == ICON_KEY) {
            icons.push_back(line);
        }
    }
    return icons;
}

} // namespace

std::string our_text(std::string_view icon) {
    return "[Desktop Entry]\nIcon=" + std::string(icon) + "\n";
}

// Running this on its own result changes nothing: our line is dropped and written again in the
// same place. show_icon tells by this that the icon is already in the file.
std::string with_icon(std::string_view bytes, std::string_view icon) {
    const std::vector<Line> lines = lines_of(bytes);
    std::string edited;
    bool in_entry = false;
    bool added = false;
    for (const Line& line : lines) {
        if (const std::optional<std::string_view> group = group_of(line)) {
            in_entry = *group == ENTRY_GROUP;
            edited += joined(line);
            if (in_entry && !added) {
                const std::string_view end = line_end_after(line);
                // A header that is the last line and has no LF is ended first, or the key would
                // run on from it: "[Desktop Entry]" becomes "[Desktop Entry]\nIcon=x\n".
                edited += (line.end.empty() ? std::string(end) : "") + "Icon=" + std::string(icon) +
                          std::string(end);
                added = true;
            }
            continue;
        }
        const std::optional<Entry> entry = entry_of(line);
        if (!(in_entry && entry && entry->key == ICON_KEY)) {
            edited += joined(line);
        }
    }
    if (!added) {
        // With no such group in the file, the first line decides between LF and CR LF for the
        // lines added: "a=1" becomes "a=1\n[Desktop Entry]\nIcon=x\n".
        const std::string_view end = lines.empty() ? "\n" : line_end_after(lines.front());
        if (!edited.empty() && !edited.ends_with('\n')) {
            edited += end;
        }
        edited +=
            "[Desktop Entry]" + std::string(end) + "Icon=" + std::string(icon) + std::string(end);
    }
    return edited;
}

std::string without_icon(std::string_view bytes, std::string_view icon, std::string_view original) {
    std::vector<Line> kept;
    bool in_entry = false;
    bool given_back = false;
    for (const Line& line : lines_of(bytes)) {
        if (const std::optional<std::string_view> group = group_of(line)) {
            in_entry = *group == ENTRY_GROUP;
        } else if (const std::optional<Entry> entry = entry_of(line);
                   in_entry && entry && entry->key == ICON_KEY && entry->plain &&
                   entry->value == icon) {
            // Only the first of our keys makes way for the original's; later ones are just
            // dropped, or the old keys would come back twice.
            if (!given_back) {
                given_back = true;
                // Each line given back ends the way ours did.
                const std::size_t cr = line.text.ends_with('\r') ? 1 : 0;
                // One view over CR and LF together, from the CR at the end of text into the end
                // behind it: "Icon=x\r" and "\n" give "\r\n".
                const std::string_view end(line.text.data() + line.text.size() - cr,
                                           cr + line.end.size());
                for (Line icon_line : icon_lines(original)) {
                    if (icon_line.text.ends_with('\r')) {
                        // The CR goes because end brings its own where ours had one.
                        icon_line.text.remove_suffix(1);
                    }
                    kept.push_back({icon_line.text, end});
                }
            }
            continue;
        }
        kept.push_back(line);
    }
    // Looked at once our key is out, so "[Desktop Entry]\nIcon=x\n" leaves an empty text, which
    // remove_icon takes as a reason to remove the file. A line that is no header gives nullopt,
    // equal to no name.
    if (!kept.empty() && group_of(kept.back()) == ENTRY_GROUP) {
        kept.pop_back();
    }
    std::string rest;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Lines given back for a last line without its end are ended but the last.
        const bool open_end = kept[i].end.empty() && i + 1 < kept.size();
        // Where ours was a last line without LF, "Icon=a" and "Icon[pt]=b" come back as
        // "Icon=a\nIcon[pt]=b".
        rest += joined(kept[i]) + (open_end ? std::string(line_end_after(kept[i])) : "");
    }
    return rest;
}

std::optional<std::string> icon_of(std::string_view bytes) {
    std::optional<std::string> icon;
    bool in_entry = false;
    for (const Line& line : lines_of(bytes)) {
        if (const std::optional<std::string_view> group = group_of(line)) {
            in_entry = *group == ENTRY_GROUP;
        } else if (const std::optional<Entry> entry = entry_of(line);
                   in_entry && entry && entry->key == ICON_KEY && entry->plain) {
            // Each later plain key overwrites the one before, across repeated groups too. "Icon="
            // gives an empty string, not nothing.
            icon = std::string(entry->value);
        }
    }
    return icon;
}

} // namespace kestrix::directory_file
