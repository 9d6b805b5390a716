#include "covers.h"

#include "apply_picture.h"
#include "batch.h"
#include "failure.h"
#include "failure_text.h"
#include "folder_icon.h"
#include "folder_walk.h"
#include "left_out_warning.h"
#include "memory_budget.h"
#include "path_text.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// The decoded pictures all workers hold at once: as much as one picture may take
// (read_raster_picture's limit), so covers needs no more memory than converting its largest cover
// alone.
constexpr std::uint64_t PICTURE_MEMORY = std::uint64_t(1) << 30;

// The files one thread holds open at most: its Qt event loop's, its picture worker's socket, and
// while it applies a cover, the folder, the picture, the scratch icon, the files it writes and
// those of the worker it starts.
constexpr std::size_t FILES_PER_THREAD = 12;

constexpr std::array<const char16_t*, 5> COVER_EXTENSIONS{u".jpg", u".jpeg", u".png", u".webp",
                                                          u".bmp"};

struct Cover {
    fs::path folder;
    FolderPlace place; // the folder the walk found, opened again only while it is worked on
    fs::path picture;
    std::string failure; // the walk's, when the folder could not be listed
};

// What the walk found: the folders with a cover, and those that could not be listed, in the
// walk's order; and how many other folders it met. The root counts as any other: covers gives it
// its cover like the folders below it.
struct Found {
    std::vector<Cover> covers;
    std::size_t without_cover = 0;
};

Found find_covers(const fs::path& root, const QStringList& names, const StopAsked& stop) {
    Found found;
    walk_folders(root, [&](const WalkedFolder& folder) {
        if (stop()) {
            throw Failure("Interrompido antes de alterar qualquer pasta.");
        }
        if (!folder.failure.empty()) {
            found.covers.push_back({folder.path, {}, {}, folder.failure});
        } else if (std::optional<fs::path> picture = choose_cover(folder.files, names)) {
            found.covers.push_back({folder.path, folder.place, std::move(*picture), {}});
        } else {
            ++found.without_cover;
        }
    });
    return found;
}

// What decoding the cover for its icon holds, as its worker reads its header; the whole budget
// where the header does not tell (an SVG, whose embedded pictures may take as much), so that it
// is converted alone.
std::uint64_t decoded_bytes(PictureWorker& worker, FolderPicture& picture) {
    const std::optional<qint64> bytes = worker.decoding_cost(picture.file, picture.path);
    return bytes ? std::uint64_t(*bytes) : PICTURE_MEMORY;
}

FolderResult apply_cover(const Cover& cover, const CoverOptions& options, ScratchIcons& scratch,
                         PictureWorkers& workers, MemoryBudget& budget) {
    if (!cover.failure.empty()) {
        return {Outcome::UNREADABLE, cover.failure};
    }
    const std::string name = utf8_text(cover.picture.filename());
    try {
        // Held only while it is worked on: a collection may have more folders than a process
        // may hold open.
        const std::shared_ptr<const platform::FolderHandle> folder = open_place(cover.place);
        FolderPicture picture;
        open_folder_picture(*folder, cover.picture.filename(), picture);
        // Up to date where the Linux file managers show it too, when they were asked for; else
        // a run stopped between the two parts, or one without them, is finished here.
        const bool made = !options.force && icon_made_from(*folder, picture);
        if (made && (options.desktops == LinuxDesktops::LEFT_OUT || linux_desktops_show(*folder))) {
            return {Outcome::UNCHANGED, {}};
        }
        const std::string linux_only = made ? " nos gerenciadores de arquivos do Linux" : "";
        if (options.dry_run) {
            return {Outcome::DONE, "ícone seria aplicado" + linux_only + " (" + name + ")"};
        }
        if (made) {
            // Under the folder's lock, as every change to it.
            const FolderLock lock(*folder);
            return {Outcome::DONE, "ícone aplicado" + linux_only + " (" + name + ")",
                    show_on_linux_desktops(*folder)};
        }
        const PictureWorkers::Lease worker = workers.take();
        const MemoryBudget::Share share = budget.take(decoded_bytes(*worker, picture));
        QStringList left_out;
        FolderReport report =
            apply_picture(*folder, picture, scratch, *worker, options.desktops, &left_out);
        if (!left_out.isEmpty()) {
            report.notes.insert(report.notes.begin(), left_out_warning(left_out).toStdString());
        }
        return {Outcome::DONE, "ícone aplicado (" + name + ")", std::move(report.notes)};
    } catch (const ReadingStopped&) {
        return {Outcome::STOPPED, {}};
    } catch (const std::exception& error) {
        return {Outcome::FAILED, failure_text(error)};
    }
}

// Every folder the walk met falls in one of the counts, those an interruption left and those
// that could not be listed in batch_report's.
std::string summary(const std::vector<FolderResult>& results, const Found& found, bool dry_run) {
    const std::size_t done = count(results, Outcome::DONE);
    std::string text = counted(found.covers.size() + found.without_cover, "pasta", "pastas") +
                       ": " +
                       (dry_run ? counted(done, "seria aplicada", "seriam aplicadas")
                                : counted(done, "aplicada", "aplicadas")) +
                       ", " + std::to_string(count(results, Outcome::UNCHANGED)) + " já em dia, " +
                       std::to_string(found.without_cover) + " sem capa";
    if (!dry_run) {
        text += ", " + counted(count(results, Outcome::FAILED), "falhou", "falharam");
    }
    return text;
}

// A thread for each core, as many as the files this process may still open leave room for: a
// thread that cannot make its event loop's descriptor ends the program.
unsigned cover_threads() {
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const std::optional<std::size_t> files_left = platform::open_files_left();
    return files_left ? unsigned(std::clamp<std::size_t>(*files_left / FILES_PER_THREAD, 1, cores))
                      : cores;
}

} // namespace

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

BatchReport apply_covers(const fs::path& root, const CoverOptions& options, ScratchIcons& scratch,
                         BatchObserver& observer, const StopAsked& stop) {
    require_folder(root);
    const Found found = find_covers(root, options.names, stop);
    const std::vector<Cover>& covers = found.covers;
    std::vector<fs::path> folders;
    for (const Cover& cover : covers) {
        folders.push_back(cover.folder);
    }
    // Each thread has one cover at a time converted, by a picture worker it keeps for the next,
    // into a scratch icon of its own, when its picture fits in the memory the others leave. A run
    // that converts nothing makes no scratch folder and starts no worker.
    MemoryBudget budget(PICTURE_MEMORY);
    const unsigned threads = cover_threads();
    PictureWorkers workers(stop);
    const std::vector<FolderResult> results = run_batch(
        folders, threads,
        [&](std::size_t index) {
            return apply_cover(covers[index], options, scratch, workers, budget);
        },
        observer, stop);
    return batch_report(summary(results, found, options.dry_run), folders, results);
}

} // namespace kestrix
