#pragma once

#include <filesystem>
#include <vector>

namespace kestrix {

// kestrix-cli status: one line per folder, telling whether its icon is ours (with the sizes in
// it), another program's (what its desktop.ini points at) or the default. Returns 0 when every
// folder carries a custom icon, 1 when one does not or is no folder.
int print_status(const std::vector<std::filesystem::path>& folders);

} // namespace kestrix
