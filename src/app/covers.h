#pragma once

#include "batch.h"
#include "linux_desktops.h"
#include "scratch_folder.h"

#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace kestrix {

// The names a cover goes by, in order, where the user names none: music players and rippers
// write folder and cover, media centres poster.
inline const QStringList DEFAULT_COVER_NAMES{QStringLiteral("folder"), QStringLiteral("cover"),
                                             QStringLiteral("poster"), QStringLiteral("front")};

struct CoverOptions {
    QStringList names = DEFAULT_COVER_NAMES;
    bool force = false;   // apply also where the icon was made from the cover as it is now
    bool dry_run = false; // only list what would be applied
    LinuxDesktops desktops = LinuxDesktops::INCLUDED;
};

// The folder's cover among its files: the first that exists of the names, each with the
// extensions .jpg, .jpeg, .png, .webp and .bmp in order, compared without regard to case. The name
// order outranks the extension order.
std::optional<std::filesystem::path> choose_cover(const std::vector<std::filesystem::path>& files,
                                                  const QStringList& names);

// Every folder at or below root with a cover gets it as its icon, on every core, converted into
// scratch. Tells the observer as it goes and returns the report; throws Failure when root is no
// folder, or when a stop request came before the walk had found every folder.
BatchReport apply_covers(const std::filesystem::path& root, const CoverOptions& options,
                         ScratchIcons& scratch, BatchObserver& observer, const StopAsked& stop);

} // namespace kestrix
