#include "apply_picture.h"

#include "failure.h"
#include "folder_icon.h"
#include "ico_file.h"
#include "picture_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// Installs the icon and gives it to the Linux file managers under one lock of the folder, so no
// other run changes the folder between the two; returns the apply's report.
FolderReport install(const platform::FolderHandle& folder, const fs::path& icon,
                     std::optional<platform::FileTime> modified, LinuxDesktops desktops) {
    const FolderLock lock(folder);
    const IconChange change = set_folder_icon(folder, icon, modified);
    std::string message = "Ícone aplicado com sucesso em '" + change.folder_name + "'!";
    if (desktops == LinuxDesktops::LEFT_OUT) {
        return {std::move(message), {}};
    }
    return {std::move(message), show_on_linux_desktops(folder)};
}

std::string restored_message(const IconChange& change) {
    return "Ícone de '" + change.folder_name + "' restaurado para o padrão!";
}

// Has the worker convert the picture, then writes its whole icon into a scratch icon, which no
// other apply writes meanwhile, and installs that with the picture's time.
FolderReport install_converted(const platform::FolderHandle& folder, ScratchIcons& scratch,
                               PictureWorker& worker, QFile& picture,
                               const std::filesystem::path& picture_path,
                               std::optional<platform::FileTime> modified, LinuxDesktops desktops,
                               QStringList* left_out) {
    const IconBytes made = worker.icon(picture, picture_path);
    const ScratchIcons::Icon icon = scratch.take();
    write_ico_file(icon.path(), made.ico);
    if (left_out != nullptr) {
        *left_out = made.left_out;
    }
    return install(folder, icon.path(), modified, desktops);
}

} // namespace

std::string FolderReport::text() const {
    std::string text = message;
    for (const std::string& note : notes) {
        text += "\n" + note;
    }
    return text;
}

bool is_ico_name(const fs::path& picture_path) {
    std::string suffix = utf8_text(picture_path.extension());
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix == ".ico";
}

FolderReport apply_picture(const fs::path& folder_path, const fs::path& picture_path,
                           ScratchIcons& scratch, PictureWorker& worker, LinuxDesktops desktops,
                           QStringList* left_out) {
    // A folder that is gone needs no conversion to say so.
    const platform::FolderHandle folder = open_chosen_folder(folder_path);
    require_picture_file(picture_path);
    // Taken before the conversion, for the reason FolderPicture gives.
    const std::optional<platform::FileTime> modified = platform::modified_time(picture_path);
    QFile picture;
    open_picture(picture, picture_path);
    // Whether it reads as an icon is the worker's to say: no picture's bytes are read here.
    if (is_ico_name(picture_path) && worker.is_icon_file(picture, picture_path)) {
        return install(folder, picture_path, std::nullopt, desktops);
    }
    return install_converted(folder, scratch, worker, picture, picture_path, modified, desktops,
                             left_out);
}

FolderReport restore_folder(const fs::path& folder_path, LinuxDesktops desktops) {
    return restore_folder(open_chosen_folder(folder_path), desktops);
}

FolderReport restore_folder(const platform::FolderHandle& folder, LinuxDesktops desktops) {
    // Both parts under one lock, as for an apply.
    const FolderLock lock(folder);
    if (desktops == LinuxDesktops::LEFT_OUT) {
        return {restored_message(reset_folder_icon(folder)), {}};
    }
    // The name the icon had, before the restore takes it away.
    const fs::path icon = folder_icon_name(folder);
    std::string message = restored_message(reset_folder_icon(folder));
    return {std::move(message), remove_from_linux_desktops(folder, icon)};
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

FolderReport apply_picture(const platform::FolderHandle& folder, FolderPicture& picture,
                           ScratchIcons& scratch, PictureWorker& worker, LinuxDesktops desktops,
                           QStringList* left_out) {
    return install_converted(folder, scratch, worker, picture.file, picture.path, picture.modified,
                             desktops, left_out);
}

bool icon_made_from(const platform::FolderHandle& folder, const FolderPicture& picture) {
    const std::optional<platform::FileTime> icon_time = whole_icon_time(folder);
    return icon_time && *icon_time == picture.modified;
}

} // namespace kestrix
