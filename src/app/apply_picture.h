#pragma once

#include "platform.h"

#include <QFile>

#include <filesystem>
#include <string>

namespace kestrix {

// True when a picture's name ends in ".ico", in any case.
bool is_ico_name(const std::filesystem::path& picture_path);

// One whole apply: the picture becomes the folder's icon. An ".ico" picture that reads as an icon
// file is installed unchanged; any other picture, an ".ico" one that is really a PNG among them,
// is converted into scratch_ico first; the installed icon takes the picture's modification time,
// to the system's full precision (see icon_made_from). The folder and the picture (a regular file
// that decodes) are checked before anything is written, and the folder is opened before the
// conversion, so the icon goes where the folder was then. Returns the success message; throws
// Failure.
std::string apply_picture(const std::filesystem::path& folder_path,
                          const std::filesystem::path& picture_path,
                          const std::filesystem::path& scratch_ico);

// A picture inside an open folder (a cover), opened by its name, never through a link, with the
// modification time it had when it was opened: a picture replaced while it is converted then
// leaves the icon older than itself.
struct FolderPicture {
    std::filesystem::path path; // for messages
    QFile file;
    platform::FileTime modified;
};

// Opens a picture in the folder; throws Failure naming it when it is no plain file or cannot be
// opened.
void open_folder_picture(const platform::FolderHandle& folder, const std::filesystem::path& name,
                         FolderPicture& picture);

// apply_picture for a picture in the folder itself, both already open: every change reaches the
// folder and the picture that were opened.
std::string apply_picture(const platform::FolderHandle& folder, FolderPicture& picture,
                          const std::filesystem::path& scratch_ico);

// True when the folder carries our whole installation (see whole_icon_time) and its icon bears the
// picture's modification time, to the last tick: it was made from this picture, which has not
// changed since. Nothing but the two files' times is compared, so a folder holds no record of it
// beyond its icon.
bool icon_made_from(const platform::FolderHandle& folder, const FolderPicture& picture);

} // namespace kestrix
