#pragma once

#include <filesystem>

// A folder's icon in KDE's Dolphin: the Icon key of the folder's .directory, "./" and our icon's
// name, which KDE reads relative to the folder, so the icon survives a drive mounted elsewhere.
// A .directory the folder had of its own is kept the way its own desktop.ini is: moved aside to a
// saved copy (.directory.kestrix, its bytes, times and permissions its own) on the first apply, an
// edited copy put in its place, and the saved copy given back on restore while it is provably
// ours (our edit of it gives exactly the .directory that is there).
namespace kestrix::kde_directory {

// Points the folder's .directory at the icon, the folder's own keys and groups kept, and hides
// it where the drive keeps Windows attributes. Throws Failure when the .directory is no plain
// file, is larger than 1 MiB, or cannot be read or written; it is then as it was.
void show_icon(const std::filesystem::path& folder, const std::filesystem::path& icon_name);

// Takes the icon away: the saved copy given back when it is ours, else our Icon line removed
// (and the file with it when nothing else is left). Throws Failure with the reason; the
// .directory is then as it was.
void remove_icon(const std::filesystem::path& folder, const std::filesystem::path& icon_name);

// Whether Dolphin shows the icon file for the folder, as KDE reads the .directory.
[[nodiscard]] bool shows_icon(const std::filesystem::path& folder,
                              const std::filesystem::path& icon_file);

} // namespace kestrix::kde_directory
