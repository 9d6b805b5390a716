#include "restore_tree.h"

#include "apply_picture.h"
#include "batch.h"
#include "failure_text.h"
#include "folder_icon.h"
#include "folder_walk.h"

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace kestrix {

BatchReport restore_tree(const fs::path& root, LinuxDesktops desktops, BatchObserver& observer,
                         const StopAsked& stop) {
    require_folder(root);
    std::vector<fs::path> folders;
    // Places, not handles: a tree may hold more folders with our icon than a process may hold
    // open.
    std::vector<FolderPlace> places;
    std::vector<std::string> walk_failures;
    walk_folders(root, [&](const WalkedFolder& folder) {
        if (!folder.failure.empty() || carries_our_icon(*folder.handle)) {
            folders.push_back(folder.path);
            places.push_back(folder.place);
            walk_failures.push_back(folder.failure);
        } else {
            // A folder whose first apply was stopped carries no icon, only what the run left.
            remove_left_overs(*folder.handle);
        }
    });
    // Restoring only renames and deletes small files: one worker keeps up with the disk.
    const std::vector<FolderResult> results = run_batch(
        folders, 1,
        [&](std::size_t index) -> FolderResult {
            if (!walk_failures[index].empty()) {
                return {Outcome::UNREADABLE, walk_failures[index]};
            }
            try {
                return {Outcome::DONE, "ícone restaurado",
                        restore_folder(*open_place(places[index]), desktops).notes};
            } catch (const std::exception& error) {
                return {Outcome::FAILED, failure_text(error)};
            }
        },
        observer, stop);
    const std::size_t with_icon = results.size() - count(results, Outcome::UNREADABLE);
    return batch_report(counted(with_icon, "pasta com ícone", "pastas com ícone") + ": " +
                            counted(count(results, Outcome::DONE), "restaurada", "restauradas") +
                            ", " + counted(count(results, Outcome::FAILED), "falhou", "falharam"),
                        folders, results);
}

} // namespace kestrix
