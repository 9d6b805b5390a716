#pragma once

#include "batch.h"
#include "linux_desktops.h"

#include <filesystem>

namespace kestrix {

// Every folder at or below root that carries our icon gets its default icon back, from the Linux
// file managers too unless they are left out; every other folder is left as it is. Tells the
// observer as it goes and returns the report; throws Failure when root is no folder.
BatchReport restore_tree(const std::filesystem::path& root, LinuxDesktops desktops,
                         BatchObserver& observer, const StopAsked& stop);

} // namespace kestrix
