#pragma once

#include <QString>

// What removing scratch folders left behind needs of the system, one source per system.

namespace kestrix {

// Removes parent's folder of that name and the files in it, when it is a folder (not a link) of
// this user that only this user may enter; one that cannot be removed stays.
void remove_private_folder(const QString& parent, const QString& name);

} // namespace kestrix
