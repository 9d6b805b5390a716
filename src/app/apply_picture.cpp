#include "apply_picture.h"

#include "failure.h"
#include "folder_icon.h"
#include "image_to_ico.h"
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestrix {

namespace {

FolderReport installed(const std::filesystem::path& folder_path, std::string message,
                       LinuxDesktops desktops) {
    if (desktops == LinuxDesktops::LEFT_OUT) {
        return {std::move(message), {}};
    }
    return {std::move(message), show_on_linux_desktops(folder_path)};
}

} // namespace

std::string FolderReport::text() const {
    std::string text = message;
    for (const std::string& note : notes) {
        text += "\n" + note;
    }
    return text;
}

bool is_ico_name(const std::filesystem::path& picture_path) {
    std::string suffix = utf8_text(picture_path.extension());
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix == ".ico";
}

FolderReport apply_picture(const std::filesystem::path& folder_path,
                          const std::filesystem::path& picture_path,
                          const std::filesystem::path& scratch_ico, LinuxDesktops desktops,
                          QStringList* left_out) {
    // A folder that is gone needs no conversion to say so.
    require_folder(folder_path);
    require_picture_file(picture_path);
    if (is_ico_name(picture_path) && is_icon_file(picture_path)) {
        return installed(folder_path, set_folder_icon(folder_path, picture_path), desktops);
    }
    const QStringList not_drawn = image_to_ico(picture_path, scratch_ico);
    if (left_out != nullptr) {
        *left_out = not_drawn;
    }
    // Without the time the icon still works; it is only made again by the next covers run.
    std::error_code error;
    const std::filesystem::file_time_type modified =
        std::filesystem::last_write_time(picture_path, error);
    if (!error) {
        std::filesystem::last_write_time(scratch_ico, modified, error);
    }
    return installed(folder_path, set_folder_icon(folder_path, scratch_ico), desktops);
}

FolderReport restore_folder(const std::filesystem::path& folder_path, LinuxDesktops desktops) {
    if (desktops == LinuxDesktops::LEFT_OUT) {
        return {reset_folder_icon(folder_path), {}};
    }
    // The name the icon had, before the restore takes it away.
    const std::filesystem::path icon = folder_icon_path(folder_path);
    std::string message = reset_folder_icon(folder_path);
    return {std::move(message), remove_from_linux_desktops(folder_path, icon)};
}

bool icon_made_from(const std::filesystem::path& folder_path,
                    const std::filesystem::path& picture_path) {
    if (!carries_our_icon(folder_path)) {
        return false;
    }
    std::error_code error;
    const auto icon_time = std::filesystem::last_write_time(folder_path / FOLDER_ICON_NAME, error);
    if (error) {
        return false;
    }
    const auto picture_time = std::filesystem::last_write_time(picture_path, error);
    return !error && icon_time == picture_time;
}

} // namespace kestrix
