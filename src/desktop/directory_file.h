#pragma once

#include <optional>
#include <string>
#include <string_view>

// Edits of a folder's .directory, the file KDE's Dolphin reads a folder's icon from, read the way
// KDE's configuration reader reads it: lines ended by LF (a CR before it is white space), groups
// in brackets, "Key=value" with white space around both, the [Desktop Entry] group appearing more
// than once and its last Icon counting. Each edit keeps every line it does not have to change.
namespace kestrix::directory_file {

inline constexpr std::string_view DIRECTORY_NAME = ".directory";

// The whole .directory of a folder that had none: its icon and nothing else.
[[nodiscard]] std::string our_text(std::string_view icon);

// The file with Icon=icon as the first key of its first [Desktop Entry] group (added at the end
// where missing), and no other Icon key, plain or localised, left in any [Desktop Entry] group.
[[nodiscard]] std::string with_icon(std::string_view bytes, std::string_view icon);

// The file without the [Desktop Entry] Icon keys whose value is icon, and without that group's
// header when it is the last line and now holds nothing (an edit added it). Given the file our
// edit was made from (original), the Icon keys with_icon took out of it, plain and localised,
// come back in place of the first of ours, their lines as they were.
[[nodiscard]] std::string without_icon(std::string_view bytes, std::string_view icon,
                                       std::string_view original = {});

// The icon KDE shows for the folder: the value of the last plain Icon key of [Desktop Entry];
// nothing when there is none.
[[nodiscard]] std::optional<std::string> icon_of(std::string_view bytes);

} // namespace kestrix::directory_file
