#pragma once

#include "linux_desktops.h"

#include <filesystem>
#include <vector>

namespace kestrix {

// kestrix-cli status: one line per folder, telling whether its icon is ours (with the sizes in
// it, and unless they are left out whether each Linux file manager shows it) or another
// program's (what its desktop.ini points at, as Windows reads it) on standard output; that it
// has the default icon, is no folder or has a desktop.ini that cannot be read (with the reason)
// on standard error. Returns 0 when every folder carries a custom icon, 1 otherwise.
int print_status(const std::vector<std::filesystem::path>& folders, LinuxDesktops desktops);

} // namespace kestrix
