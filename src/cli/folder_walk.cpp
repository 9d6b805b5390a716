#include "folder_walk.h"

#include "failure.h"
#include "path_text.h"
#include "platform.h"

#include <QString>

#include <algorithm>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace kestrix {

namespace {

bool is_windows_own(const fs::path& folder) {
    const QString name = to_qstring(folder.filename());
    return name.compare(u"$RECYCLE.BIN", Qt::CaseInsensitive) == 0 ||
           name.compare(u"System Volume Information", Qt::CaseInsensitive) == 0;
}

// The drive a folder lies on, as far as the walk must tell drives apart; nothing when the folder
// leads elsewhere. On Windows links, junctions and mounted volumes are all reparse points; on
// POSIX a mount shows as another device.
std::optional<std::uint64_t> drive_of(const fs::path& folder) {
#ifdef _WIN32
    constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
    const std::optional<std::uint32_t> attributes = platform::file_attributes(folder);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return std::nullopt;
    }
    return 0;
#else
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_dev);
#endif
}

} // namespace

void walk_folders(const fs::path& root, const std::function<void(const WalkedFolder&)>& visit) {
    // The root is what the user named: a link to it is taken where it leads.
    std::error_code error;
    const fs::path real_root = fs::canonical(root, error);
    const std::optional<std::uint64_t> drive = drive_of(error ? root : real_root);
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        WalkedFolder folder{std::move(pending.back()), {}, {}};
        pending.pop_back();
        std::vector<fs::path> inside;
        fs::directory_iterator entry(folder.path, error);
        for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
            std::error_code type_error;
            const fs::file_status status = entry->symlink_status(type_error);
            if (fs::is_regular_file(status)) {
                folder.files.push_back(entry->path());
            } else if (fs::is_directory(status) && !is_windows_own(entry->path()) && drive &&
                       drive_of(entry->path()) == drive) {
                inside.push_back(entry->path());
            }
        }
        if (error) {
            folder.failure = "Não foi possível ler a pasta: " + platform::error_text(error) + ".";
            folder.files.clear();
            inside.clear();
        }
        std::sort(folder.files.begin(), folder.files.end());
        std::sort(inside.begin(), inside.end());
        visit(folder);
        pending.insert(pending.end(), inside.rbegin(), inside.rend());
    }
}

} // namespace kestrix
