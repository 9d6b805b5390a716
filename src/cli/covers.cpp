/*
 * Gives folders in a tree an icon made from their own cover picture. apply_covers first walks the
 * whole tree, so the list of work is fixed before the batch starts, then has run_batch call
 * apply_cover for its entries and closes with a summary. Folders that could not be listed stay in
 * the list with their failure, so they are reported too. covers and folders share one index.
 */
#include "covers.h"

#include "apply_picture.h"
#include "batch.h"
#include "failure.h"
#include "failure_text.h"
#include "folder_icon.h"
#include "folder_walk.h"
#include "path_text.h"
#include "scratch.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <thread>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// Order is preference: with the same name, a .jpg is chosen before a .png.
constexpr std::array<const char16_t*, 5> COVER_EXTENSIONS{u".jpg", u".jpeg", u".png", u".webp",
                                                          u".bmp"};

// Holds either a handle and a picture or a failure; the handle may be used only when failure is
// empty.
struct Cover {
    fs::path folder;
    std::shared_ptr<const platform::FolderHandle> handle; // the folder the walk found
    fs::path picture;
    std::string failure; // the walk's, when the folder could not be listed
};

// The folders with a cover, and those that could not be listed, in the walk's order.
std::vector<Cover> find_covers(const fs::path& root, const QStringList& names) {
    std::vector<Cover> covers;
    walk_folders(root, [&](const WalkedFolder& folder) {
        if (!folder.failure.empty()) {
            covers.push_back({folder.path, {}, {}, folder.failure});
        } else if (std::optional<fs::path> picture = choose_cover(folder.files, names)) {
            covers.push_back({folder.path, folder.handle, std::move(*picture), {}});
        }
    });
    return covers;
}

// Exceptions become a FAILED result here, so one bad folder does not stop the others.
FolderResult apply_cover(const Cover& cover, const CoverOptions& options, const fs::path& scratch) {
    if (!cover.failure.empty()) {
        return {Outcome::UNREADABLE, cover.failure};
    }
    const std::string name = utf8_text(cover.picture.filename());
    try {
        FolderPicture picture;
        // Opened by name inside the folder's handle, not by its full path, so a folder renamed
        // since the walk is still the one used.
        open_folder_picture(*cover.handle, cover.picture.filename(), picture);
        // Tested before dry_run, so a dry run lists only folders that would change; force skips
        // the comparison altogether.
        if (!options.force && icon_made_from(*cover.handle, picture)) {
            return {Outcome::UNCHANGED, {}};
        }
        if (options.dry_run) {
            return {Outcome::DONE, "ícone seria aplicado (" + name + ")"};
        }
        apply_picture(*cover.handle, picture, scratch);
        return {Outcome::DONE, "ícone aplicado (" + name + ")"};
    } catch (const std::exception& error) {
        return {Outcome::FAILED, failure_text(error)};
    }
}

std::string summary(const std::vector<FolderResult>& results, bool dry_run) {
    const std::size_t done = count(results, Outcome::DONE);
    // Unreadable folders are left out because nobody knows whether they hold a cover: of 10
    // results with 1 unreadable, 9 count as having one.
    std::string text = counted(results.size() - count(results, Outcome::UNREADABLE),
                               "pasta com capa", "pastas com capa") +
                       ": " +
                       (dry_run ? counted(done, "seria aplicada", "seriam aplicadas")
                                : counted(done, "aplicada", "aplicadas")) +
                       ", " + std::to_string(count(results, Outcome::UNCHANGED)) + " já em dia";
    if (!dry_run) {
        text += ", " + counted(count(results, Outcome::FAILED), "falhou", "falharam");
    }
    return text;
}

} // namespace

// All extensions of one name are tried before the next name: with names folder, cover and files
// Cover.jpg, FOLDER.png, the result is FOLDER.png. If two files differ only in case, the earlier
// in files wins.
std::optional<fs::path> choose_cover(const std::vector<fs::path>& files, const QStringList& names) {
    std::vector<QString> file_names;
    for (const fs::path& file : files) {
        file_names.push_back(to_qstring(file.filename()));
    }
    for (const QString& name : names) {
        for (const char16_t* extension : COVER_EXTENSIONS) {
            const QString wanted = name + QString::fromUtf16(extension);
            const auto found =
                std::find_if(file_names.begin(), file_names.end(), [&](const QString& file) {
                    return file.compare(wanted, Qt::CaseInsensitive) == 0;
                });
            if (found != file_names.end()) {
                return files[static_cast<std::size_t>(found - file_names.begin())];
            }
        }
    }
    return std::nullopt;
}

int apply_covers(const fs::path& root, const CoverOptions& options) {
    require_folder(root);
    const std::vector<Cover> covers = find_covers(root, options.names);
    std::vector<fs::path> folders;
    for (const Cover& cover : covers) {
        folders.push_back(cover.folder);
    }
    // Each worker decodes one cover at a time, into a scratch icon of its own.
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    // Stays empty in a dry run. Otherwise it lives until the function returns, after the batch,
    // and then removes the folder and the icons in it.
    std::optional<QTemporaryDir> scratch;
    if (!options.dry_run) {
        require_scratch(scratch.emplace());
    }
    const std::vector<FolderResult> results =
        run_batch(folders, workers, [&](std::size_t index, unsigned worker) {
            // Named by worker, not by folder, so worker 2 reuses icon-2.ico for each of its
            // covers.
            const fs::path icon =
                scratch ? to_path(scratch->filePath(QStringLiteral("icon-%1.ico").arg(worker)))
                        : fs::path();
            return apply_cover(covers[index], options, icon);
        });
    return finish_batch(summary(results, options.dry_run), folders, results);
}

} // namespace kestrix
