#pragma once

#include <QStringList>

#include <filesystem>
#include <string>

namespace kestrix {

// True when a picture's name ends in ".ico", in any case.
bool is_ico_name(const std::filesystem::path& picture_path);

// One whole apply: the picture becomes the folder's icon. An ".ico" picture that reads as an icon
// file is installed unchanged; any other picture, an ".ico" one that is really a PNG among them,
// is converted into scratch_ico first, which takes the picture's modification time (so does the
// installed icon, see icon_made_from). The folder and the picture (a regular file that decodes)
// are checked before anything is written. Returns the success message, and puts into left_out,
// where given, what the picture uses that was not drawn (see image_to_ico); throws Failure.
std::string apply_picture(const std::filesystem::path& folder_path,
                          const std::filesystem::path& picture_path,
                          const std::filesystem::path& scratch_ico,
                          QStringList* left_out = nullptr);

// True when the folder carries our icon and that icon bears the picture's modification time, to
// the last tick: it was made from this picture, which has not changed since. Nothing but the two
// files' times is compared, so a folder holds no record of it beyond its icon.
bool icon_made_from(const std::filesystem::path& folder_path,
                    const std::filesystem::path& picture_path);

} // namespace kestrix
