#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

namespace kestrix {

// A private folder for one run's scratch files inside parent, which only its owner may enter,
// named after the program and the process that made it ("kestrix-cli-4242-Ab3xYz") so that a
// later run can tell when it was left behind. The folders of ours that runs ended by force left
// in parent are removed first (remove_left_scratch_folders). Removed with its files when
// destroyed. Throws Failure with the reason when it cannot be made.
std::unique_ptr<QTemporaryDir> make_scratch_folder(const QString& parent, const QString& program);

// Removes from parent the scratch folders of the window and of kestrix-cli whose process is gone,
// and those an older kestrix-cli named without its process ("kestrix-cli-Ab3xYz") that are a day
// old. Only folders of this user that only it may enter go, never a link, and only with the files
// in them; a folder it cannot remove stays without a word.
void remove_left_scratch_folders(const QString& parent);

} // namespace kestrix
