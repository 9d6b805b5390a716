#pragma once

#include "linux_desktops.h"

#include <filesystem>

namespace kestrix {

// kestrix-cli restore --recursive: every folder at or below root that carries our icon gets its
// default icon back, from the Linux file managers too unless they are left out; every other
// folder is left as it is. Prints the results and the summary and returns the exit status;
// throws Failure when root is no folder.
int restore_tree(const std::filesystem::path& root, LinuxDesktops desktops);

} // namespace kestrix
