#pragma once

#include "platform.h"

#include <filesystem>
#include <optional>
#include <string>

// A folder's icon in KDE's Dolphin: the Icon key of the folder's .directory, "./" and our icon's
// name, which KDE reads relative to the folder, so the icon survives a drive mounted elsewhere.
// A .directory the folder had of its own is kept the way its own desktop.ini is: moved aside to a
// saved copy (.directory.kestrix, its bytes, times and permissions its own) on the first apply, an
// edited copy with its permissions and owner put in its place, and the saved copy given back on
// restore while it is provably ours (our edit of it gives exactly the .directory that is there).
// Everything goes through the open folder: a name swapped for a link reaches nothing elsewhere.
namespace kestrix::kde_directory {

// Points the folder's .directory at the icon, the folder's own keys and groups kept, and hides
// it where the drive keeps Windows attributes. Throws Failure when the .directory is no plain
// file, is larger than 1 MiB, cannot be read or written, or must be saved where something that is
// no plain file of ours stands under the saved copy's name (or a link stands there, which would
// then pass for it); it is then as it was. Returns a note when such a thing, a folder or a FIFO,
// was left in place though the icon went in.
[[nodiscard]] std::optional<std::string> show_icon(const platform::FolderHandle& folder,
                                                   const std::filesystem::path& icon_name);

// Takes the icon away: the saved copy given back when it is ours; else our Icon line removed (and
// the file with it when nothing else is left), the Icon keys our edit took out of the saved copy
// put back in its place, and the copy, used, removed. Throws Failure with the reason; the
// .directory is then as it was. Returns a note when something that is no plain file of ours
// stands under the saved copy's name, left in place.
[[nodiscard]] std::optional<std::string> remove_icon(const platform::FolderHandle& folder,
                                                     const std::filesystem::path& icon_name);

// Whether Dolphin shows the icon file of that name in the folder, as KDE reads the .directory.
[[nodiscard]] bool shows_icon(const platform::FolderHandle& folder,
                              const std::filesystem::path& icon_name);

} // namespace kestrix::kde_directory
