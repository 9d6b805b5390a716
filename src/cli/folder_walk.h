#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrix {

// One folder met by walk_folders: its regular files in name order (links are not among them), or
// the reason it could not be listed.
struct WalkedFolder {
    std::filesystem::path path;
    std::vector<std::filesystem::path> files;
    std::string failure;
};

// Visits root and every folder below it, each before the folders inside it, in name order. It
// never follows a link, a junction or a mount into another tree, so it meets no folder twice, and
// leaves out the folders Windows keeps for itself ($RECYCLE.BIN, System Volume Information). A
// folder that cannot be listed is visited with its failure and not entered.
void walk_folders(const std::filesystem::path& root,
                  const std::function<void(const WalkedFolder&)>& visit);

} // namespace kestrix
