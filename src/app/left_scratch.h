#pragma once

#include <QString>

// What finding and removing scratch folders left behind needs of the system, one source per
// system.

namespace kestrix {

// False while a process with this id runs (or cannot be told apart from one that does).
bool process_gone(qint64 pid);

// Removes parent's folder of that name and the files in it, when it is a folder (not a link) of
// this user that only this user may enter. Returns whether it is gone.
bool remove_private_folder(const QString& parent, const QString& name);

} // namespace kestrix
