#pragma once

#include "platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrix {

// Where the walk met a folder, so that work on it later needs no handle held open meanwhile: the
// root's handle, the names below it, and which folder it was.
struct FolderPlace {
    std::shared_ptr<const platform::FolderHandle> root;
    std::vector<std::filesystem::path> names;
    std::uint64_t drive = 0;
    std::uint64_t index = 0;
};

// One folder met by walk_folders: the folder as the walk opened it, its regular files in name
// order (links are not among them), or the reason it could not be entered or listed. Whoever keeps
// the handle works in this very folder later, whatever its path has become; whoever keeps only the
// place opens it again there (open_place).
struct WalkedFolder {
    std::filesystem::path path;
    std::shared_ptr<const platform::FolderHandle> handle; // empty when it could not be entered
    std::vector<std::filesystem::path> files;
    std::string failure;
    FolderPlace place{};
};

// Opens a walked folder again by its names from the root, as the walk did (no link, junction or
// other mount entered), only while it is still the very folder the walk met. Throws Failure
// saying so when it is not, and with the reason when it cannot be opened.
[[nodiscard]] std::shared_ptr<const platform::FolderHandle> open_place(const FolderPlace& place);

// Visits root and every folder below it, each before the folders inside it, in name order. Each
// folder is opened once, from the folder above it, never through a link or a junction, and not
// when it lies on another mount (a bind mount of a folder in the tree or elsewhere among them),
// so it meets no folder twice and no folder outside the tree; depth costs no path length. It
// leaves out the folders Windows keeps for itself ($RECYCLE.BIN, System Volume Information). A
// folder that cannot be entered or listed is visited with its failure and not entered.
void walk_folders(const std::filesystem::path& root,
                  const std::function<void(const WalkedFolder&)>& visit);

} // namespace kestrix
