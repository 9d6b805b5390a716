#include "kde_directory.h"

#include "directory_file.h"
#include "failure.h"
#include "folder_files.h"
#include "platform.h"

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace kestrix::kde_directory {

namespace {

using Kind = platform::FileKind;
using platform::FolderHandle;

constexpr std::string_view SAVED_COPY_SUFFIX = ".kestrix";

struct Found {
    Kind kind;
    std::string bytes;
};

Found found(const FolderHandle& folder, const fs::path& name) {
    std::error_code error;
    std::optional<std::string> bytes = folder_files::small_file_bytes(folder, name, error);
    if (error == std::errc::file_too_large) {
        throw Failure("'" + utf8_text(folder / name) +
                      "' tem mais de 1 MiB: grande demais para ser um .directory.");
    }
    if (error) {
        folder_files::fail("Não foi possível ler", folder / name, error);
    }
    if (bytes) {
        return {Kind::FILE, *std::move(bytes)};
    }
    const Kind kind = folder_files::kind_of(folder, name);
    if (kind == Kind::OTHER || kind == Kind::FOLDER) {
        throw Failure("'" + utf8_text(folder / name) + "' não é um arquivo comum.");
    }
    // A file gone while it was read was taken by a restore running beside this one.
    return {kind == Kind::FILE ? Kind::ABSENT : kind, {}};
}

// The folder's .directory and our saved copy of it, and what our icon's key says.
struct Files {
    FolderHandle folder;
    fs::path file;
    fs::path copy;
    std::string icon;
    Found current;
    Found saved;

    Files(const fs::path& folder_path, const fs::path& icon_name)
        : folder(folder_files::open_folder(folder_path)), file(directory_file::DIRECTORY_NAME),
          copy(std::string(directory_file::DIRECTORY_NAME) + std::string(SAVED_COPY_SUFFIX)),
          icon("./" + utf8_text(icon_name)), current(found(folder, file)),
          saved(found(folder, copy)) {}

    // A saved copy counts only when our edit of it gives exactly the .directory there now; a
    // link was never read, so its edit is our whole text.
    bool copy_is_ours() const {
        if (current.kind != Kind::FILE) {
            return false;
        }
        return (saved.kind == Kind::FILE &&
                directory_file::with_icon(saved.bytes, icon) == current.bytes) ||
               (saved.kind == Kind::LINK && current.bytes == directory_file::our_text(icon));
    }
};

// Hidden like desktop.ini, where the drive keeps Windows attributes; never through a link or a
// second hard link, which would change a file outside the folder.
void hide(const FolderHandle& folder, const fs::path& file) {
    const platform::FileInfo info = platform::file_info(folder, file);
    if (info.kind == Kind::FILE && info.links == 1) {
        // The file works unhidden, on a drive that keeps no attributes too.
        (void)platform::set_file_attributes(folder, file, FILE_ATTRIBUTE_HIDDEN);
    }
}

bool holds_nothing(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

void show_icon(const fs::path& folder, const fs::path& icon_name) {
    const std::string what = "Não foi possível gravar";
    const Files files(folder, icon_name);
    const bool shown_already =
        files.copy_is_ours() ||
        (files.current.kind == Kind::FILE &&
         directory_file::with_icon(files.current.bytes, files.icon) == files.current.bytes);
    if (shown_already) {
        hide(files.folder, files.file);
        return;
    }
    // The folder's own file, or link, is saved; a stale copy under the copy's name gives way.
    const bool saves_own = files.current.kind != Kind::ABSENT;
    const std::string edited = files.current.kind == Kind::FILE
                                   ? directory_file::with_icon(files.current.bytes, files.icon)
                                   : directory_file::our_text(files.icon);
    folder_files::StagedFile staged(files.folder, files.file, edited, std::nullopt, std::nullopt,
                                    what);
    if (saves_own) {
        if (const std::error_code error =
                folder_files::replace_clearing_flags(files.folder, files.file, files.copy)) {
            folder_files::fail(what, files.folder / files.file, error);
        }
    }
    try {
        staged.install(what);
    } catch (const Failure&) {
        if (saves_own) {
            (void)platform::replace_file(files.folder, files.copy, files.file);
        }
        throw;
    }
    if (!saves_own && files.saved.kind != Kind::ABSENT) {
        // A stale copy never counts, so one left behind does no harm.
        try {
            folder_files::remove_file(files.folder, files.copy);
        } catch (const Failure&) {
        }
    }
    hide(files.folder, files.file);
}

void remove_icon(const fs::path& folder, const fs::path& icon_name) {
    const std::string what = "Não foi possível restaurar";
    const Files files(folder, icon_name);
    if (files.copy_is_ours()) {
        if (const std::error_code error =
                folder_files::replace_clearing_flags(files.folder, files.copy, files.file)) {
            folder_files::fail(what, files.folder / files.file, error);
        }
        return;
    }
    if (files.current.kind != Kind::FILE) {
        return;
    }
    const std::string rest = directory_file::without_icon(files.current.bytes, files.icon);
    if (rest == files.current.bytes) {
        return;
    }
    if (holds_nothing(rest)) {
        folder_files::remove_file(files.folder, files.file);
        return;
    }
    const std::optional<std::uint32_t> attributes =
        platform::file_attributes(files.folder, files.file);
    folder_files::StagedFile edited(files.folder, files.file, rest, std::nullopt, std::nullopt,
                                    what);
    edited.install(what);
    if (attributes) {
        (void)platform::set_file_attributes(files.folder, files.file, *attributes);
    }
}

bool shows_icon(const fs::path& folder, const fs::path& icon_file) {
    std::error_code error;
    const FolderHandle open = platform::open_folder(folder, error);
    const std::optional<std::string> bytes =
        open.is_open() ? folder_files::small_file_bytes(open, directory_file::DIRECTORY_NAME, error)
                       : std::nullopt;
    const std::optional<std::string> icon = bytes ? directory_file::icon_of(*bytes) : std::nullopt;
    if (!icon) {
        return false;
    }
    // A bare name is one of the icon theme's, never our file.
    const bool relative = icon->starts_with("./");
    const fs::path named = relative ? folder / icon->substr(2) : fs::path(*icon);
    return (relative || named.is_absolute()) && fs::equivalent(named, icon_file, error);
}

} // namespace kestrix::kde_directory
