#pragma once

#include <QString>

// What removing scratch folders left behind needs of the system, one source per system.

namespace kestrix {

// Removes parent's folder of that name and the files in it, when it is a folder (not a link) of
// this user that only this user may enter and holds only plain files of this user whose names
// own_file accepts; otherwise, or when it cannot be removed, it stays with all it holds.
void remove_private_folder(const QString& parent, const QString& name,
                           bool (*own_file)(const QString& name));

} // namespace kestrix
