/*
 * Walks a folder tree depth first with an explicit stack instead of recursion, and later reopens
 * single folders of it. walk_folders opens each folder by name relative to its parent's open
 * handle and gives the visitor a FolderPlace holding the root's handle, the names below it and the
 * folder's drive and index. open_place replays those names from the same root handle and compares
 * drive and index, so a caller can drop the folder's own handle between the walk and the work.
 */
#include "folder_walk.h"

#include "failure.h"
#include "path_text.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

using platform::FileKind;
using platform::FolderHandle;

bool is_windows_own(const fs::path& name) {
    const QString text = to_qstring(name);
    return text.compare(u"$RECYCLE.BIN", Qt::CaseInsensitive) == 0 ||
           text.compare(u"System Volume Information", Qt::CaseInsensitive) == 0;
}

std::string failure_text(const std::string& what, const std::error_code& error) {
    return what + ": " + platform::error_text(error) + ".";
}

// A folder still to visit: its name in a folder already open, and the names from the root.
struct Pending {
    // Shared by the siblings still waiting, so a listed folder stays open until the last of its
    // subfolders has been taken off the stack.
    std::shared_ptr<const FolderHandle> parent;
    fs::path name;
    std::vector<fs::path> names;
};

FolderPlace place_of(const std::shared_ptr<const FolderHandle>& root, std::vector<fs::path> names,
                     const FolderHandle& folder) {
    const platform::FileInfo info = platform::file_info(folder, {});
    return {root, std::move(names), info.drive, info.index};
}

} // namespace

void walk_folders(const fs::path& root, const std::function<void(const WalkedFolder&)>& visit) {
    // Every folder of a deep or wide tree may be held open at once.
    platform::allow_many_open_files();
    // The root is what the user named: a link to it is taken where it leads.
    std::error_code error;
    auto root_handle = std::make_shared<const FolderHandle>(platform::open_folder(root, error));
    if (!root_handle->is_open()) {
        visit({root, {}, {}, failure_text("Não foi possível abrir a pasta", error)});
        return;
    }
    // Compared as an optional further down: two empty values are equal, so where neither folder
    // yields a mount the subfolder is entered.
    const std::optional<std::uint64_t> mount = platform::mount_of(*root_handle);
    std::vector<Pending> pending;
    std::shared_ptr<const FolderHandle> current = root_handle;
    std::vector<fs::path> names;
    for (;;) {
        WalkedFolder folder{
            current->path(), current, {}, {}, place_of(root_handle, names, *current)};
        std::vector<fs::path> inside;
        for (platform::FolderEntry& entry : platform::folder_entries(*current, error)) {
            if (entry.kind == FileKind::FILE) {
                folder.files.push_back(current->path() / entry.name);
            } else if (entry.kind == FileKind::FOLDER && !is_windows_own(entry.name)) {
                inside.push_back(std::move(entry.name));
            }
        }
        // A listing that failed part way is dropped whole, so the visitor gets either all the
        // files or the failure, never a partial list.
        if (error) {
            folder.failure = failure_text("Não foi possível ler a pasta", error);
            folder.files.clear();
            inside.clear();
        }
        std::sort(folder.files.begin(), folder.files.end());
        // Sorted in reverse because pending is popped from the back: a, b, c are pushed as c, b,
        // a, so a is visited next, and everything below a before b.
        std::sort(inside.begin(), inside.end(), std::greater<>());
        for (fs::path& name : inside) {
            std::vector<fs::path> below = names;
            below.push_back(name);
            pending.push_back({current, std::move(name), std::move(below)});
        }
        visit(folder);
        // Lets go of this handle together with current.reset() below; after that only waiting
        // subfolders, the root's own pointer or a copy the visitor kept hold it open.
        folder = {};

        // The next folder that opens as one on the same mount; a link or another mount put there
        // is passed by, and a folder that cannot be entered is visited with the reason.
        current.reset();
        while (!current && !pending.empty()) {
            Pending next = std::move(pending.back());
            pending.pop_back();
            FolderHandle handle = platform::open_subfolder(*next.parent, next.name, error);
            if (!handle.is_open()) {
                // These three mean that the entry became a link, is no folder or vanished after it
                // was listed, so it is skipped without a visit.
                if (error != std::errc::too_many_symbolic_link_levels &&
                    error != std::errc::not_a_directory &&
                    error != std::errc::no_such_file_or_directory) {
                    visit({*next.parent / next.name,
                           {},
                           {},
                           failure_text("Não foi possível ler a pasta", error)});
                }
            } else if (platform::mount_of(handle) == mount) {
                current = std::make_shared<const FolderHandle>(std::move(handle));
                names = std::move(next.names);
            }
        }
        if (!current) {
            return;
        }
    }
}

} // namespace kestrix

namespace kestrix {

std::shared_ptr<const FolderHandle> open_place(const FolderPlace& place) {
    const std::string moved =
        "A pasta foi movida ou trocada desde que foi encontrada. Nada foi alterado.";
    const std::optional<std::uint64_t> mount = platform::mount_of(*place.root);
    std::shared_ptr<const FolderHandle> folder = place.root;
    // The root's place has no names, so the loop is skipped and the root's own handle is returned
    // once its identity is checked.
    for (const fs::path& name : place.names) {
        std::error_code error;
        FolderHandle next = platform::open_subfolder(*folder, name, error);
        if (!next.is_open() && error != std::errc::too_many_symbolic_link_levels &&
            error != std::errc::not_a_directory && error != std::errc::no_such_file_or_directory) {
            throw Failure(failure_text("Não foi possível abrir a pasta", error));
        }
        if (!next.is_open() || platform::mount_of(next) != mount) {
            throw Failure(moved);
        }
        folder = std::make_shared<const FolderHandle>(std::move(next));
    }
    // Opening by name alone would accept a different folder that now has the old name, for example
    // after two folders swapped names; drive and index tell them apart.
    const platform::FileInfo info = platform::file_info(*folder, {});
    if (info.kind != FileKind::FOLDER || info.drive != place.drive || info.index != place.index) {
        throw Failure(moved);
    }
    return folder;
}

} // namespace kestrix
