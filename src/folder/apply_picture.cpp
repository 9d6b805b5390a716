/*
 * Makes a picture a folder's icon: the folder is checked first, a picture not named .ico is
 * converted into the scratch file, and the resulting icon file goes to set_folder_icon.
 */
#include "folder/apply_picture.h"

#include "folder/folder_icon.h"
#include "folder/image_to_ico.h"
#include "folder/path_text.h"

#include <QFileInfo>

namespace kestrix {

bool is_ico_name(const QString& picture_path) {
    // The name alone decides; the picture's content is not looked at.
    return QFileInfo(picture_path).fileName().endsWith(u".ico", Qt::CaseInsensitive);
}

std::string apply_picture(const QString& folder_path, const QString& picture_path,
                          const QString& scratch_ico) {
    // A folder that is gone needs no conversion to say so.
    const std::filesystem::path folder = to_path(folder_path);
    require_folder(folder);
    QString icon = picture_path;
    if (!is_ico_name(picture_path)) {
        image_to_ico(picture_path, scratch_ico);
        icon = scratch_ico;
    }
    return set_folder_icon(folder, to_path(icon));
}

} // namespace kestrix
