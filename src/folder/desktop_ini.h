#pragma once

#include <optional>
#include <string>
#include <string_view>

// Edits of a desktop.ini that a folder had of its own. Each keeps the file's encoding (UTF-16 LE
// with a byte-order mark, or 8-bit), its line ends and every line it does not have to change.
namespace kestrix::desktop_ini {

// The file pointing the shell at our icon: in [.ShellClassInfo] (added where missing)
// IconResource=folder_icon.ico,0 follows the section's first line, and no other IconResource,
// IconFile or IconIndex is left there.
std::string with_our_icon(std::string_view bytes);

// The file without the icon keys of [.ShellClassInfo]; nothing when no key of any section is left.
std::optional<std::string> without_icon(std::string_view bytes);

// Where [.ShellClassInfo] points the shell for the folder's icon: the IconResource value, or else
// IconFile and IconIndex as "file,index" (index 0 when absent); nothing when it names no icon. A
// UTF-16 file's value comes as UTF-8, an 8-bit file's as its own bytes.
std::optional<std::string> icon_location(std::string_view bytes);

} // namespace kestrix::desktop_ini
