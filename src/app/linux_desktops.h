#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The Linux file managers that show a folder's icon from their own records: GNOME Files, Nemo
// and Caja (GIO metadata), Dolphin (the folder's .directory). On Windows there are none, and
// each call does nothing.
namespace kestrix {

// Whether an apply or a restore also reaches the Linux file managers.
enum class LinuxDesktops { INCLUDED, LEFT_OUT };

// Gives the folder's installed icon to the Linux file managers. Never fails: returns one line
// for each file manager that will not show it, with the reason.
[[nodiscard]] std::vector<std::string> show_on_linux_desktops(const std::filesystem::path& folder);

// Takes our icon (the file that was installed) away from them. Never fails: returns one line for
// each file manager that may still show it, with the reason.
[[nodiscard]] std::vector<std::string>
remove_from_linux_desktops(const std::filesystem::path& folder, const std::filesystem::path& icon);

// Whether each Linux file manager would show our icon for the folder, as a part of a status line
// ("; GNOME Files, Nemo e Caja: sim; Dolphin: não"); empty on Windows.
[[nodiscard]] std::string linux_desktops_status(const std::filesystem::path& folder,
                                                const std::filesystem::path& icon);

} // namespace kestrix
