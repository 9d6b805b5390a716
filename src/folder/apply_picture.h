#pragma once

#include <QString>

#include <string>

namespace kestrix {

// True when a picture is installed as it is: its name ends in ".ico", in any case.
bool is_ico_name(const QString& picture_path);

// One whole apply: the picture becomes the folder's icon. An ".ico" picture is installed
// unchanged; any other is converted into scratch_ico first, so a picture that cannot be decoded
// leaves the folder untouched. Returns the success message; throws FolderError.
std::string apply_picture(const QString& folder_path, const QString& picture_path,
                          const QString& scratch_ico);

} // namespace kestrix
