#pragma once

#include "linux_desktops.h"
#include "picture_worker.h"
#include "platform.h"
#include "scratch_folder.h"

#include <QFile>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrix {

// What an apply or a restore says: its message, then a line for each Linux file manager that will
// not follow it, with the reason.
struct FolderReport {
    std::string message;
    std::vector<std::string> notes;

    // All of it, a line each.
    std::string text() const;
};

// True when a picture's name ends in ".ico", in any case.
[[nodiscard]] bool is_ico_name(const std::filesystem::path& picture_path);

// One whole apply: the picture becomes the folder's icon. An ".ico" picture that reads as an icon
// file is installed unchanged; any other picture, an ".ico" one that is really a PNG among them,
// is converted first by the worker, and the whole icon it gives written into an icon taken from
// scratch, whose folder is made then (its failure is the apply's); the installed icon takes the
// picture's modification time, to the system's full precision (see icon_made_from). The folder
// (Failure("Caminho selecionado não é uma pasta válida.") when the path names none) and the picture
// (a regular file that decodes) are checked before anything is written, and the folder is opened
// before the conversion, so the icon goes where the folder was then. The Linux file managers get
// the installed icon too, unless left out; one that will not show it never fails the apply, which
// is whole for Windows, but adds a note with the reason. Returns the success message, and puts into
// left_out, where given, what the picture uses that was not drawn (see image_to_ico); throws
// Failure.
FolderReport apply_picture(const std::filesystem::path& folder_path,
                           const std::filesystem::path& picture_path, ScratchIcons& scratch,
                           PictureWorker& worker, LinuxDesktops desktops = LinuxDesktops::INCLUDED,
                           QStringList* left_out = nullptr);

// One whole restore: the folder gets its default icon back (see reset_folder_icon), and the Linux
// file managers lose our icon too, unless left out; one that may still show it adds a note with
// the reason. Returns the success message; throws Failure("Caminho selecionado não é uma pasta
// válida.") when the path names no folder, and Failure with the reason when the restore cannot
// finish, the folder then as it was.
FolderReport restore_folder(const std::filesystem::path& folder_path,
                            LinuxDesktops desktops = LinuxDesktops::INCLUDED);

// The same in a folder already open (see reset_folder_icon); the Linux file managers' part works
// in it too.
FolderReport restore_folder(const platform::FolderHandle& folder,
                            LinuxDesktops desktops = LinuxDesktops::INCLUDED);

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

// apply_picture for a picture in the folder itself, both already open: every change to the
// folder's files reaches the folder and the picture that were opened, the Linux file managers'
// part too.
FolderReport apply_picture(const platform::FolderHandle& folder, FolderPicture& picture,
                           ScratchIcons& scratch, PictureWorker& worker,
                           LinuxDesktops desktops = LinuxDesktops::INCLUDED,
                           QStringList* left_out = nullptr);

// True when the folder carries our whole installation (see whole_icon_time) and its icon bears the
// picture's modification time, to the last tick: it was made from this picture, which has not
// changed since. Nothing but the two files' times is compared, so a folder holds no record of it
// beyond its icon.
[[nodiscard]] bool icon_made_from(const platform::FolderHandle& folder,
                                  const FolderPicture& picture);

} // namespace kestrix
