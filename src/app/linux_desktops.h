#pragma once

#include "platform.h"

#include <filesystem>
#include <string>
#include <vector>

// The Linux file managers that show a folder's icon from their own records: GNOME Files, Nemo
// and Caja (GIO metadata), Dolphin (the folder's .directory). Each works in the folder that was
// opened, wherever its path leads by now. On Windows there are none, and each call does nothing.
namespace kestrix {

// Whether an apply or a restore also reaches the Linux file managers.
enum class LinuxDesktops { INCLUDED, LEFT_OUT };

// Gives the folder's installed icon to the Linux file managers. Never fails: returns one line for
// each file manager that will not show it, or what it left, with the reason.
[[nodiscard]] std::vector<std::string> show_on_linux_desktops(const platform::FolderHandle& folder);

// Takes our icon (the file of that name that was installed) away from them. Never fails: returns
// one line for each file manager that may still show it, or what it left, with the reason.
[[nodiscard]] std::vector<std::string>
remove_from_linux_desktops(const platform::FolderHandle& folder,
                           const std::filesystem::path& icon_name);

// True unless a Linux file manager could be given the folder's installed icon here and does not
// show it: where no metadata service answers, or no path leads to the folder, GIO's part cannot
// be done, so it is no reason to apply again.
[[nodiscard]] bool linux_desktops_show(const platform::FolderHandle& folder);

// Whether each Linux file manager would show our icon for the folder, as a part of a status line
// ("; GNOME Files, Nemo e Caja: sim; Dolphin: não"); empty on Windows.
[[nodiscard]] std::string linux_desktops_status(const std::filesystem::path& folder,
                                                const std::filesystem::path& icon);

} // namespace kestrix
