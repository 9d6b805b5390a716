#include "kde_directory.h"

#include "directory_file.h"
#include "failure.h"
#include "folder_files.h"
#include "held_path.h"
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

// What stands under a name: the bytes of a plain file; a link, folder or anything else never
// opened. Throws Failure when a plain file cannot be read or is larger than any .directory.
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
    // A file gone while it was read was taken by a restore running beside this one.
    return {kind == Kind::FILE ? Kind::ABSENT : kind, {}};
}

std::string not_plain(const FolderHandle& folder, const fs::path& name) {
    // Appended, not "'" + text: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
    std::string text(1, '\'');
    text += utf8_text(folder / name);
    text += "' não é um arquivo comum";
    return text;
}

// The folder's .directory and our saved copy of it, and what our icon's key says.
struct Files {
    const FolderHandle& folder;
    fs::path file;
    fs::path copy;
    std::string icon;
    Found current;
    Found saved;

    Files(const FolderHandle& held, const fs::path& icon_name)
        : folder(held), file(directory_file::DIRECTORY_NAME),
          copy(std::string(directory_file::DIRECTORY_NAME) + std::string(SAVED_COPY_SUFFIX)),
          icon("./" + utf8_text(icon_name)), current(found(folder, file)),
          saved(found(folder, copy)) {
        if (current.kind == Kind::OTHER || current.kind == Kind::FOLDER) {
            throw Failure(not_plain(folder, file) + ".");
        }
    }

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

    // Something under the saved copy's name that is not ours to replace, read or remove: a
    // folder, a FIFO or device, or a link that is no saved copy of ours. Never opened.
    bool copy_is_foreign() const {
        return saved.kind == Kind::FOLDER || saved.kind == Kind::OTHER ||
               (saved.kind == Kind::LINK && !copy_is_ours());
    }

    std::string foreign_copy_note() const { return not_plain(folder, copy) + "; ficou como está."; }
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

// The saved copy, used or stale, goes; one that cannot be removed does no harm, as it never
// counts again.
void drop_copy(const Files& files) {
    try {
        folder_files::remove_file(files.folder, files.copy);
    } catch (const Failure&) {
    }
}

} // namespace

std::optional<std::string> show_icon(const FolderHandle& folder, const fs::path& icon_name) {
    const std::string what = "Não foi possível gravar";
    const Files files(folder, icon_name);
    const bool shown_already =
        files.copy_is_ours() ||
        (files.current.kind == Kind::FILE &&
         directory_file::with_icon(files.current.bytes, files.icon) == files.current.bytes);
    if (shown_already) {
        hide(files.folder, files.file);
        return std::nullopt;
    }
    // The folder's own file, or link, is saved; a stale copy under the copy's name gives way, but
    // nothing else does. A link left there beside our whole text would pass for the folder's own
    // .directory saved, so ours does not go in beside it either.
    const bool saves_own = files.current.kind != Kind::ABSENT;
    if (files.copy_is_foreign() && (saves_own || files.saved.kind == Kind::LINK)) {
        throw Failure(files.foreign_copy_note() +
                      (saves_own ? " O .directory da pasta também." : ""));
    }
    const bool edits_own = files.current.kind == Kind::FILE;
    const std::string edited = edits_own
                                   ? directory_file::with_icon(files.current.bytes, files.icon)
                                   : directory_file::our_text(files.icon);
    folder_files::StagedFile staged(files.folder, files.file, edited, std::nullopt, std::nullopt,
                                    what,
                                    edits_own ? std::optional<fs::path>(files.file) : std::nullopt);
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
    hide(files.folder, files.file);
    if (files.copy_is_foreign()) {
        return files.foreign_copy_note();
    }
    if (!saves_own && files.saved.kind == Kind::FILE) {
        drop_copy(files);
    }
    return std::nullopt;
}

std::optional<std::string> remove_icon(const FolderHandle& folder, const fs::path& icon_name) {
    const std::string what = "Não foi possível restaurar";
    const Files files(folder, icon_name);
    if (files.copy_is_ours()) {
        if (const std::error_code error =
                folder_files::replace_clearing_flags(files.folder, files.copy, files.file)) {
            folder_files::fail(what, files.folder / files.file, error);
        }
        return std::nullopt;
    }
    const std::optional<std::string> note =
        files.copy_is_foreign() ? std::optional<std::string>(files.foreign_copy_note())
                                : std::nullopt;
    if (files.current.kind != Kind::FILE) {
        return note;
    }
    // The file changed since our edit (Dolphin rewrites it): the saved copy still holds the icon
    // keys the edit took out.
    const bool gives_back = files.saved.kind == Kind::FILE;
    const std::string rest = directory_file::without_icon(
        files.current.bytes, files.icon, gives_back ? files.saved.bytes : std::string());
    if (rest == files.current.bytes) {
        return note;
    }
    if (holds_nothing(rest)) {
        folder_files::remove_file(files.folder, files.file);
    } else {
        const std::optional<std::uint32_t> attributes =
            platform::file_attributes(files.folder, files.file);
        folder_files::StagedFile edited(files.folder, files.file, rest, std::nullopt, std::nullopt,
                                        what, files.file);
        edited.install(what);
        if (attributes) {
            (void)platform::set_file_attributes(files.folder, files.file, *attributes);
        }
    }
    if (gives_back) {
        drop_copy(files);
    }
    return note;
}

bool shows_icon(const FolderHandle& folder, const fs::path& icon_name) {
    std::error_code error;
    const std::optional<std::string> bytes =
        folder_files::small_file_bytes(folder, directory_file::DIRECTORY_NAME, error);
    const std::optional<std::string> icon = bytes ? directory_file::icon_of(*bytes) : std::nullopt;
    // A bare name is one of the icon theme's, never our file; a path from the root is the folder's
    // only where it names our icon in the folder as the system finds it now.
    if (!icon || *icon == "./" + utf8_text(icon_name)) {
        return icon.has_value();
    }
    if (!fs::path(*icon).is_absolute()) {
        return false;
    }
    try {
        return fs::equivalent(*icon, held_path::path_now(folder) / icon_name, error);
    } catch (const Failure&) {
        return false;
    }
}

} // namespace kestrix::kde_directory
