#pragma once

#include "platform.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrix {

// One folder met by walk_folders: the folder as the walk opened it, its regular files in name
// order (links are not among them), or the reason it could not be entered or listed. Whoever keeps
// the handle works in this very folder later, whatever its path has become.
struct WalkedFolder {
    std::filesystem::path path;
    std::shared_ptr<const platform::FolderHandle> handle; // empty when it could not be entered
    std::vector<std::filesystem::path> files;
    std::string failure;
};

// Visits root and every folder below it, each before the folders inside it, in name order. Each
// folder is opened once, from the folder above it, never through a link or a junction, and not
// when it lies on another mount (a bind mount of a folder in the tree or elsewhere among them),
// so it meets no folder twice and no folder outside the tree; depth costs no path length. It
// leaves out the folders Windows keeps for itself ($RECYCLE.BIN, System Volume Information). A
// folder that cannot be entered or listed is visited with its failure and not entered.
void walk_folders(const std::filesystem::path& root,
                  const std::function<void(const WalkedFolder&)>& visit);

} // namespace kestrix
