#include "folder_icon.h"

#include "desktop_ini.h"
#include "failure.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// The flags our saved copy of a folder's own desktop.ini may have gained, each with the name the
// copy bears when it gained them: the name keeps what the original's attribute set lacked.
struct SavedCopyName {
    std::string_view suffix;
    std::uint32_t added;
};
constexpr std::array<SavedCopyName, 4> SAVED_COPY_NAMES{{
    {".kestrix", 0},
    {".kestrix-h", FILE_ATTRIBUTE_HIDDEN},
    {".kestrix-s", FILE_ATTRIBUTE_SYSTEM},
    {".kestrix-hs", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
}};

struct SavedCopy {
    fs::path path;
    std::uint32_t added;
};

[[noreturn]] void fail(const std::string& what, const fs::path& path,
                       const std::error_code& error) {
    throw Failure(what + " '" + utf8_text(path) + "': " + platform::error_text(error));
}

std::error_code last_error() {
    return {errno ? errno : EIO, std::generic_category()};
}

fs::path saved_copy_path(const fs::path& folder, const SavedCopyName& name) {
    return folder / (std::string(DESKTOP_INI_NAME) + std::string(name.suffix));
}

std::optional<SavedCopy> find_saved_copy(const fs::path& folder) {
    for (const SavedCopyName& name : SAVED_COPY_NAMES) {
        const fs::path path = saved_copy_path(folder, name);
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(path, error))) {
            return SavedCopy{path, name.added};
        }
    }
    return std::nullopt;
}

// The bytes of a plain file under one of our names; nothing for a link, a FIFO, a device or a
// missing file, which are never opened, and nothing with the reason when it cannot be read.
std::optional<std::string> plain_file_bytes(const fs::path& file, std::error_code& error) {
    error.clear();
    if (!fs::is_regular_file(fs::symlink_status(file, error))) {
        error.clear();
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        // Gone since it was looked at, by a restore running beside this one: it is absent.
        if (last_error() != std::errc::no_such_file_or_directory) {
            error = last_error();
        }
        return std::nullopt;
    }
    return bytes;
}

// Like plain_file_bytes, failing with the reason when the file cannot be read.
std::optional<std::string> readable_file_bytes(const fs::path& file, const std::string& what) {
    std::error_code error;
    std::optional<std::string> bytes = plain_file_bytes(file, error);
    if (error) {
        fail(what, file, error);
    }
    return bytes;
}

// A name of ours beside the target, new for every call, so that concurrent applies never share
// a temporary file.
fs::path temporary_name(const fs::path& folder) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string name = ".kestrix-";
    for (std::uint64_t value = random(), i = 0; i < 16; ++i, value >>= 4) {
        name.push_back(DIGITS[value & 0xF]);
    }
    return folder / (name + ".tmp");
}

// A file of ours, written whole beside its target and flushed, waiting to be put in its place.
// Dropped unused, it leaves nothing behind.
class StagedFile {
public:
    StagedFile(const fs::path& target, std::string_view bytes, const std::string& what)
        : target_(target) {
        std::error_code error;
        for (int attempt = 0; attempt < 8; ++attempt) {
            path_ = temporary_name(target.parent_path());
            error = platform::write_new_file(path_, bytes);
            if (error != std::errc::file_exists) {
                break;
            }
        }
        if (error) {
            path_.clear();
            fail(what, target, error);
        }
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }

    const fs::path& path() const { return path_; }
    const fs::path& target() const { return target_; }

    // Puts the file in place of its target. Windows refuses to replace a hidden or system file,
    // so an earlier one loses those flags first and gets them back when the replacement fails.
    void install(const std::string& what) {
        std::error_code error;
        const bool replaces_file = fs::is_regular_file(fs::symlink_status(target_, error));
        const std::optional<std::uint32_t> earlier =
            replaces_file ? platform::file_attributes(target_) : std::nullopt;
        for (int attempt = 1;; ++attempt) {
            if (replaces_file) {
                platform::set_file_attributes(target_, FILE_ATTRIBUTE_NORMAL);
            }
            error = platform::replace_file(path_, target_);
            if (!error) {
                path_.clear();
                return;
            }
            // An apply running beside this one may have hidden the target again in between.
            const std::optional<std::uint32_t> now = platform::file_attributes(target_);
            if (attempt == 4 || !now ||
                !(*now &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY))) {
                break;
            }
        }
        if (earlier) {
            platform::set_file_attributes(target_, *earlier);
        }
        fail(what, target_, error);
    }

private:
    fs::path target_;
    fs::path path_;
};

// Refuses a folder under one of our names before anything is written: replacing it would fail
// only after the other file was already replaced.
void require_not_folder(const fs::path& file) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(file, error))) {
        throw Failure("'" + utf8_text(file) +
                          "' é uma pasta, e não um arquivo. Nada foi alterado.");
    }
}

std::string icon_bytes(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        throw Failure("Não foi possível copiar o ícone: '" + utf8_text(source) +
                          "' não é um arquivo.");
    }
    // Copying a file onto itself must never begin: it is the only copy of the icon.
    if (fs::equivalent(source, target, error)) {
        throw Failure("Não foi possível copiar o ícone: '" + utf8_text(source) +
                          "' já é o ícone desta pasta.");
    }
    errno = 0;
    std::ifstream in(source, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        fail("Não foi possível ler o ícone", source, last_error());
    }
    return bytes;
}

// A flag set that carries nothing is written the way Windows names it.
std::uint32_t attribute_set(std::uint32_t attributes) {
    const std::uint32_t flags = attributes & ~FILE_ATTRIBUTE_NORMAL;
    return flags ? flags : FILE_ATTRIBUTE_NORMAL;
}

// Removes a file of ours. One already gone, by a restore running beside this one, is no failure.
void remove_file(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) {
        return;
    }
    platform::set_file_attributes(file, FILE_ATTRIBUTE_NORMAL);
    error = platform::remove_file(file);
    // Windows refuses to delete a file that another restore is deleting at the same moment.
    std::error_code gone;
    if (error && fs::exists(fs::symlink_status(file, gone))) {
        fail("Não foi possível excluir", file, error);
    }
}

// Takes our part out of a folder's own desktop.ini, and tells whether a desktop.ini remains.
bool restore_desktop_ini(const fs::path& folder, const fs::path& desktop_ini) {
    const std::string what = "Não foi possível restaurar";
    if (const std::optional<SavedCopy> saved = find_saved_copy(folder)) {
        const std::optional<std::uint32_t> attributes = platform::file_attributes(saved->path);
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(desktop_ini, error))) {
            platform::set_file_attributes(desktop_ini, FILE_ATTRIBUTE_NORMAL);
        }
        error = platform::replace_file(saved->path, desktop_ini);
        if (error) {
            fail(what, desktop_ini, error);
        }
        if (attributes) {
            platform::set_file_attributes(desktop_ini, attribute_set(*attributes & ~saved->added));
        }
        return true;
    }
    const std::optional<std::string> bytes = readable_file_bytes(desktop_ini, what);
    if (bytes && *bytes != DESKTOP_INI_TEXT) {
        if (const std::optional<std::string> rest = desktop_ini::without_icon(*bytes)) {
            const std::optional<std::uint32_t> attributes = platform::file_attributes(desktop_ini);
            StagedFile edited(desktop_ini, *rest, what);
            edited.install(what);
            if (attributes) {
                platform::set_file_attributes(desktop_ini, *attributes);
            }
            return true;
        }
    }
    remove_file(desktop_ini);
    return false;
}

// The folder itself where the chosen path is a link to it: the platform never follows links, and
// the folder's own attributes belong on the folder, not on the link.
fs::path folder_itself(const fs::path& folder_path) {
    std::error_code error;
    fs::path resolved = fs::canonical(folder_path, error);
    return error ? folder_path : resolved;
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
        throw Failure("Caminho selecionado não é uma pasta válida.");
    }
}

bool carries_our_icon(const fs::path& folder_path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(folder_path / FOLDER_ICON_NAME, error))) {
        return false;
    }
    const std::optional<std::string> bytes =
        plain_file_bytes(folder_path / DESKTOP_INI_NAME, error);
    return bytes && (*bytes == DESKTOP_INI_TEXT || find_saved_copy(folder_path));
}

std::string set_folder_icon(const fs::path& folder_path, const fs::path& ico_path) {
    require_folder(folder_path);
    const fs::path folder = folder_itself(folder_path);
    if (!platform::keeps_file_attributes(folder)) {
        throw Failure("A unidade de '" + utf8_text(folder_path) +
                          "' não guarda os atributos do Windows de que um ícone de pasta precisa.");
    }
    const fs::path icon = folder_path / FOLDER_ICON_NAME;
    const fs::path desktop_ini = folder_path / DESKTOP_INI_NAME;
    require_not_folder(icon);
    require_not_folder(desktop_ini);

    // Everything that can fail for want of space is written before anything is replaced.
    const std::string icon_what = "Não foi possível copiar o ícone para";
    StagedFile staged_icon(icon, icon_bytes(ico_path, icon), icon_what);
    // The icon works without its original time, so a file system that refuses it is not an error.
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(ico_path, error);
    if (!error) {
        fs::last_write_time(staged_icon.path(), modified, error);
    }

    const std::string ini_what = "Não foi possível gravar";
    const std::optional<std::string> own_ini = readable_file_bytes(desktop_ini, ini_what);
    const bool keeps_own_ini = own_ini && *own_ini != DESKTOP_INI_TEXT;
    StagedFile staged_ini(desktop_ini,
                          keeps_own_ini ? desktop_ini::with_our_icon(*own_ini)
                                        : std::string(DESKTOP_INI_TEXT),
                          ini_what);
    // The first apply keeps a copy of the folder's own file, hidden and system like ours.
    std::optional<StagedFile> staged_copy;
    std::uint32_t copy_attributes = 0;
    if (keeps_own_ini && !find_saved_copy(folder_path)) {
        const std::uint32_t original =
            platform::file_attributes(desktop_ini).value_or(0) & ~FILE_ATTRIBUTE_NORMAL;
        const std::uint32_t added = (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~original;
        const auto name = std::find_if(SAVED_COPY_NAMES.begin(), SAVED_COPY_NAMES.end(),
                                       [&](const SavedCopyName& n) { return n.added == added; });
        staged_copy.emplace(saved_copy_path(folder_path, *name), *own_ini, ini_what);
        copy_attributes = original | added;
    }

    staged_icon.install(icon_what);
    if (staged_copy) {
        staged_copy->install(ini_what);
        platform::set_file_attributes(staged_copy->target(), copy_attributes);
    }
    staged_ini.install(ini_what);
    platform::set_file_attributes(desktop_ini, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    platform::set_file_attributes(icon, FILE_ATTRIBUTE_HIDDEN);
    platform::set_file_attributes(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    platform::notify_folder_changed(folder_path);
    return "Ícone aplicado com sucesso em '" + folder_display_name(folder_path) + "'!";
}

std::string reset_folder_icon(const fs::path& folder_path) {
    const bool kept_own_ini = restore_desktop_ini(folder_path, folder_path / DESKTOP_INI_NAME);
    remove_file(folder_path / FOLDER_ICON_NAME);
    // Windows reads a desktop.ini only in a read-only or system folder; read-only is what its own
    // Documents and Music folders carry.
    platform::set_file_attributes(folder_itself(folder_path),
                                  kept_own_ini ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_DIRECTORY);
    platform::notify_folder_changed(folder_path);
    return "Ícone de '" + folder_display_name(folder_path) + "' restaurado para o padrão!";
}

} // namespace kestrix
