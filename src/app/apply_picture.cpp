#include "apply_picture.h"

#include "failure.h"
#include "folder_icon.h"
#include "image_to_ico.h"
#include "picture.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace kestrix {

bool is_ico_name(const fs::path& picture_path) {
    std::string suffix = utf8_text(picture_path.extension());
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix == ".ico";
}

std::string apply_picture(const fs::path& folder_path, const fs::path& picture_path,
                          const fs::path& scratch_ico) {
    // A folder that is gone needs no conversion to say so.
    const platform::FolderHandle folder = open_chosen_folder(folder_path);
    require_picture_file(picture_path);
    if (is_ico_name(picture_path) && is_icon_file(picture_path)) {
        return set_folder_icon(folder, picture_path);
    }
    // Taken before the conversion, for the reason FolderPicture gives.
    const std::optional<platform::FileTime> modified = platform::modified_time(picture_path);
    image_to_ico(picture_path, scratch_ico);
    return set_folder_icon(folder, scratch_ico, modified);
}

void open_folder_picture(const platform::FolderHandle& folder, const fs::path& name,
                         FolderPicture& picture) {
    picture.path = folder / name;
    std::error_code error;
    const platform::OpenedFile opened = platform::open_file(folder, name, error);
    if (opened.descriptor < 0) {
        const std::string reason = error == std::errc::invalid_argument
                                       ? "não é um arquivo comum"
                                       : platform::error_text(error);
        throw Failure("Não foi possível ler a imagem '" + utf8_text(name) + "': " + reason);
    }
    if (!picture.file.open(opened.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw Failure("Não foi possível ler a imagem '" + utf8_text(name) +
                      "': " + picture.file.errorString().toStdString());
    }
    picture.modified = opened.modified;
}

std::string apply_picture(const platform::FolderHandle& folder, FolderPicture& picture,
                          const fs::path& scratch_ico) {
    image_to_ico(picture.file, picture.path, scratch_ico);
    return set_folder_icon(folder, scratch_ico, picture.modified);
}

bool icon_made_from(const platform::FolderHandle& folder, const FolderPicture& picture) {
    const std::optional<platform::FileTime> icon_time = whole_icon_time(folder);
    return icon_time && *icon_time == picture.modified;
}

} // namespace kestrix
