#include "folder/folder_icon.h"

#include "folder/folder_error.h"
#include "platform/platform.h"

#include <array>
#include <cerrno>
#include <fstream>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path,
                       const std::error_code& error) {
    throw FolderError(what + " '" + utf8_text(path) + "': " + platform::error_text(error));
}

// Makes room for a file we are about to write. A link planted under our name is removed, so the
// write cannot reach the file it points to; an earlier copy of ours loses its hidden and system
// flags, because Windows refuses to overwrite a hidden or system file.
void prepare_target(const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::is_symlink(status)) {
        if (!fs::remove(target, error)) {
            fail("Não foi possível substituir", target, error);
        }
    } else if (fs::exists(status)) {
        platform::set_file_attributes(target, FILE_ATTRIBUTE_NORMAL);
    }
}

std::error_code last_error() {
    return {errno ? errno : EIO, std::generic_category()};
}

// Opens a file of ours for writing, after making room for it.
std::ofstream open_target(const fs::path& target, const std::string& what) {
    prepare_target(target);
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail(what, target, last_error());
    }
    return out;
}

void close_target(std::ofstream& out, const fs::path& target, const std::string& what) {
    out.close();
    if (!out) {
        fail(what, target, last_error());
    }
}

// A plain byte copy: the standard library's overwriting copy_file fails on MinGW when the target
// exists, and this way both systems take the same path.
void copy_icon(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        throw FolderError("Não foi possível copiar o ícone: '" + utf8_text(source) +
                          "' não é um arquivo.");
    }
    // Overwriting a file with itself would truncate the only copy of the icon.
    if (fs::equivalent(source, target, error)) {
        throw FolderError("Não foi possível copiar o ícone: '" + utf8_text(source) +
                          "' já é o ícone desta pasta.");
    }
    errno = 0;
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        fail("Não foi possível ler o ícone", source, last_error());
    }
    const std::string what = "Não foi possível copiar o ícone para";
    std::ofstream out = open_target(target, what);
    std::array<char, 64 * 1024> buffer;
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        out.write(buffer.data(), in.gcount());
    }
    if (in.bad()) {
        fail("Não foi possível ler o ícone", source, last_error());
    }
    close_target(out, target, what);

    // The icon works without its original time, so a file system that refuses it is not an error.
    const fs::file_time_type modified = fs::last_write_time(source, error);
    if (!error) {
        fs::last_write_time(target, modified, error);
    }
}

void write_desktop_ini(const fs::path& target) {
    const std::string what = "Não foi possível gravar";
    std::ofstream out = open_target(target, what);
    out.write(DESKTOP_INI_TEXT.data(), static_cast<std::streamsize>(DESKTOP_INI_TEXT.size()));
    close_target(out, target, what);
}

} // namespace

std::string folder_display_name(const fs::path& folder_path) {
    fs::path path = folder_path;
    while (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return utf8_text(path.filename());
}

void require_folder(const fs::path& folder_path) {
    std::error_code error;
    if (!fs::is_directory(folder_path, error)) {
        throw FolderError("Caminho selecionado não é uma pasta válida.");
    }
}

std::string set_folder_icon(const fs::path& folder_path, const fs::path& ico_path) {
    require_folder(folder_path);
    if (!platform::keeps_file_attributes(folder_path)) {
        throw FolderError("A unidade de '" + utf8_text(folder_path) +
                          "' não guarda os atributos do Windows de que um ícone de pasta precisa.");
    }
    const fs::path icon = folder_path / FOLDER_ICON_NAME;
    const fs::path desktop_ini = folder_path / DESKTOP_INI_NAME;

    copy_icon(ico_path, icon);
    write_desktop_ini(desktop_ini);
    platform::set_file_attributes(desktop_ini, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    platform::set_file_attributes(icon, FILE_ATTRIBUTE_HIDDEN);
    platform::set_file_attributes(folder_path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    platform::notify_folder_changed(folder_path);
    return "Ícone aplicado com sucesso em '" + folder_display_name(folder_path) + "'!";
}

std::string reset_folder_icon(const fs::path& folder_path) {
    for (const std::string_view name : {DESKTOP_INI_NAME, FOLDER_ICON_NAME}) {
        const fs::path file = folder_path / name;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error))) {
            continue;
        }
        platform::set_file_attributes(file, FILE_ATTRIBUTE_NORMAL);
        if (!fs::remove(file, error)) {
            fail("Não foi possível excluir", file, error);
        }
    }
    platform::set_file_attributes(folder_path, FILE_ATTRIBUTE_DIRECTORY);
    platform::notify_folder_changed(folder_path);
    return "Ícone de '" + folder_display_name(folder_path) + "' restaurado para o padrão!";
}

} // namespace kestrix
