#pragma once

#include "platform.h"

#include <filesystem>

// GIO finds a folder's metadata by its path alone. The path it is told must lead to the folder that
// was opened and checked, not to whatever a name swapped for a link meanwhile points at.
namespace kestrix::held_path {

// The path that leads to the open folder now: the system's record of where the folder is, walked
// again from the root without following any link, and ending at this very folder (the same device
// and inode). Throws Failure with the reason when it is longer than a path may be, or no longer
// leads there (the folder moved, or a name on the way became a link).
[[nodiscard]] std::filesystem::path path_now(const platform::FolderHandle& folder);

} // namespace kestrix::held_path
