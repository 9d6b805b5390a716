#pragma once

#include <optional>
#include <string>
#include <string_view>

// Edits of a desktop.ini that a folder had of its own, read as Windows reads it: its encoding
// found by its byte-order mark (ini_encoding.h), lines ended by LF, CR LF or a lone CR, and only
// the first [.ShellClassInfo] section counting. Each edit keeps the encoding, the mark, the line
// ends and every line it does not have to change.
namespace kestrix::desktop_ini {

// The file pointing the shell at our icon: in [.ShellClassInfo] (added where missing)
// IconResource=folder_icon.ico,0 follows the section's first line, and no other IconResource,
// IconFile or IconIndex is left there.
[[nodiscard]] std::string with_our_icon(std::string_view bytes);

// The file without the icon keys of [.ShellClassInfo], and without that section's header when
// it is the last line and held only our key (an apply added it); nothing when no key of any
// section is left.
[[nodiscard]] std::optional<std::string> without_icon(std::string_view bytes);

// Where [.ShellClassInfo] points the shell for the folder's icon: the IconResource value, or else
// IconFile and IconIndex as "file,index" (index 0 when absent), the first key of each name
// counting; nothing when it names no icon. The value comes as UTF-8 whatever the encoding: 8-bit
// text that is not UTF-8 is read as Windows-1252.
[[nodiscard]] std::optional<std::string> icon_location(std::string_view bytes);

} // namespace kestrix::desktop_ini
