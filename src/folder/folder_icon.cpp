#include "folder_icon.h"

#include "desktop_ini.h"
#include "failure.h"
#include "file_bytes.h"
#include "folder_files.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace kestrix {

namespace {

using Kind = platform::FileKind;
using folder_files::kind_of;
using folder_files::StagedFile;
using platform::FolderHandle;

constexpr std::uint32_t ICON_FLAGS = FILE_ATTRIBUTE_HIDDEN;
constexpr std::uint32_t DESKTOP_INI_FLAGS = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr std::uint32_t FOLDER_FLAGS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
// Windows reads a desktop.ini in a read-only or in a system folder. Some drives keep no read-only
// flag on a folder (FAT without rodir, Wine), so system is the one that must stick.
constexpr std::uint32_t FOLDER_NEEDED_FLAGS = FILE_ATTRIBUTE_SYSTEM;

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

// Our names in one folder, as the folder spells them.
struct OurFiles {
    fs::path icon;
    fs::path desktop_ini;
    std::array<fs::path, SAVED_COPY_NAMES.size()> copies; // in the order of SAVED_COPY_NAMES
};

OurFiles our_files(const FolderHandle& folder) {
    std::vector<std::string> names{std::string(FOLDER_ICON_NAME), std::string(DESKTOP_INI_NAME)};
    for (const SavedCopyName& name : SAVED_COPY_NAMES) {
        names.push_back(std::string(DESKTOP_INI_NAME) + std::string(name.suffix));
    }
    const std::vector<fs::path> paths = folder_files::names_in_folder(folder, names);
    OurFiles files{paths[0], paths[1], {}};
    std::copy(paths.begin() + 2, paths.end(), files.copies.begin());
    return files;
}

// What stands under the name desktop.ini, with a plain file's bytes.
struct CurrentIni {
    Kind kind;
    std::string bytes;
};

CurrentIni current_ini(const FolderHandle& folder, const fs::path& desktop_ini) {
    if (std::optional<std::string> bytes = folder_files::readable_small_file(folder, desktop_ini)) {
        return {Kind::FILE, *std::move(bytes)};
    }
    const Kind kind = kind_of(folder, desktop_ini);
    // A file that vanished while it was read was removed by a restore beside this one.
    return {kind == Kind::FILE ? Kind::ABSENT : kind, {}};
}

// A saved copy in the folder, and whether it is provably the one we saved of the desktop.ini
// that is there now: our edit of it gives that desktop.ini exactly. A link was never read, so
// its edit is our whole text. Any other copy is stale: one left by an earlier apply whose
// desktop.ini someone has changed since, or one copied in from elsewhere.
struct SavedCopy {
    fs::path path;
    std::uint32_t added;
    bool ours;
};

std::vector<SavedCopy> saved_copies(const FolderHandle& folder, const OurFiles& files,
                                    const CurrentIni& current) {
    std::vector<SavedCopy> copies;
    for (std::size_t i = 0; i < SAVED_COPY_NAMES.size(); ++i) {
        const fs::path& path = files.copies[i];
        bool ours = false;
        if (kind_of(folder, path) == Kind::LINK) {
            ours = current.kind == Kind::FILE && current.bytes == DESKTOP_INI_TEXT;
        } else {
            std::error_code error;
            const std::optional<std::string> bytes =
                folder_files::small_file_bytes(folder, path, error);
            // A copy too large is none we made; one that cannot be read cannot be judged, and
            // nothing is done with it unjudged.
            if (error && error != std::errc::file_too_large) {
                folder_files::fail("Não foi possível ler", folder / path, error);
            }
            if (!bytes && !error) {
                continue;
            }
            ours = bytes && current.kind == Kind::FILE &&
                   desktop_ini::with_our_icon(*bytes) == current.bytes;
        }
        copies.push_back({path, SAVED_COPY_NAMES[i].added, ours});
    }
    return copies;
}

std::optional<SavedCopy> our_copy(const std::vector<SavedCopy>& copies) {
    const auto copy = std::find_if(copies.begin(), copies.end(), [](auto& c) { return c.ours; });
    return copy == copies.end() ? std::nullopt : std::optional(*copy);
}

// Attributes go only on a plain file of one name: through a link or a second hard link they
// would change a file outside the folder.
bool takes_attributes(const FolderHandle& folder, const fs::path& file) {
    const platform::FileInfo info = platform::file_info(folder, file);
    return info.kind == Kind::FILE && info.links == 1;
}

// A flag set that carries nothing is written the way Windows names it.
std::uint32_t attribute_set(std::uint32_t attributes) {
    const std::uint32_t flags = attributes & ~FILE_ATTRIBUTE_NORMAL;
    return flags ? flags : FILE_ATTRIBUTE_NORMAL;
}

// The folder's own desktop.ini, moved to a copy name: its bytes, times, permissions and
// extended attributes stay its own, and a link stays a link. A plain file is hidden and system
// like ours; the copy's name tells which of those flags it lacked.
struct MovedIni {
    fs::path copy;
    std::optional<std::uint32_t> attributes;
};

MovedIni move_own_ini(const FolderHandle& folder, const OurFiles& files, const std::string& what) {
    const bool gets_flags = takes_attributes(folder, files.desktop_ini);
    const std::uint32_t original =
        gets_flags ? platform::file_attributes(folder, files.desktop_ini).value_or(0) &
                         ~FILE_ATTRIBUTE_NORMAL
                   : 0;
    const std::uint32_t added =
        gets_flags ? (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~original : 0;
    const std::size_t index = static_cast<std::size_t>(
        std::find_if(SAVED_COPY_NAMES.begin(), SAVED_COPY_NAMES.end(),
                     [&](const SavedCopyName& name) { return name.added == added; }) -
        SAVED_COPY_NAMES.begin());
    // A stale copy under that name is replaced under its own spelling, so that no other
    // spelling of it is left to remove afterwards.
    const fs::path copy = kind_of(folder, files.copies[index]) != Kind::ABSENT
                              ? files.copies[index]
                              : fs::path(files.desktop_ini.native() +
                                         fs::path(SAVED_COPY_NAMES[index].suffix).native());
    if (const std::error_code error =
            folder_files::replace_clearing_flags(folder, files.desktop_ini, copy)) {
        folder_files::fail(what, folder / files.desktop_ini, error);
    }
    if (gets_flags) {
        // The flags only hide the copy; its name tells what the original lacked all the same.
        (void)platform::set_file_attributes(folder, copy, original | added);
        return {copy, original};
    }
    return {copy, std::nullopt};
}

// Puts a moved desktop.ini back when the apply cannot finish.
void move_back(const FolderHandle& folder, const MovedIni& moved, const fs::path& desktop_ini) {
    if (!platform::replace_file(folder, moved.copy, desktop_ini) && moved.attributes) {
        (void)platform::set_file_attributes(folder, desktop_ini, attribute_set(*moved.attributes));
    }
}

// Refuses a folder under one of our names before anything is written: replacing it would fail
// only after the other file was already replaced.
void require_not_folder(const FolderHandle& folder, const fs::path& file) {
    if (kind_of(folder, file) == Kind::FOLDER) {
        throw Failure("'" + utf8_text(folder / file) +
                      "' é uma pasta, e não um arquivo. Nada foi alterado.");
    }
}

struct IconSource {
    std::string bytes;
    std::optional<platform::FileTime> modified;
};

IconSource read_icon(const fs::path& source, const fs::path& target) {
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
    // Taken before the bytes: a file replaced in between then looks older than the icon made of it.
    const std::optional<platform::FileTime> modified = platform::modified_time(source);
    std::optional<std::string> bytes = file_bytes(source, error);
    if (!bytes) {
        folder_files::fail("Não foi possível ler o ícone", source, error);
    }
    // The icon works without its original time.
    return {*std::move(bytes), modified};
}

// Moves our icon out of the way under a temporary name, so that an apply or a restore that
// cannot finish can put it back. Nothing when there is none.
std::optional<fs::path> set_icon_aside(const FolderHandle& folder, const fs::path& icon) {
    if (kind_of(folder, icon) == Kind::ABSENT) {
        return std::nullopt;
    }
    const fs::path aside = platform::temporary_name();
    if (const std::error_code error = platform::replace_file(folder, icon, aside)) {
        // Gone in between: a restore running beside this one took it.
        if (kind_of(folder, icon) == Kind::ABSENT) {
            return std::nullopt;
        }
        folder_files::fail("Não foi possível substituir", folder / icon, error);
    }
    return aside;
}

// Undoes set_icon_aside: the icon set aside back under its name, or the name cleared when there
// was none.
void take_back_icon(const FolderHandle& folder, const std::optional<fs::path>& aside,
                    const fs::path& icon) {
    if (aside) {
        (void)platform::replace_file(folder, *aside, icon);
    } else {
        (void)platform::remove_file(folder, icon);
    }
}

// Gives the folder its own desktop.ini back: the saved copy in its place, without the flags it
// gained.
void give_back(const FolderHandle& folder, const SavedCopy& copy, const fs::path& desktop_ini,
               const std::string& what) {
    const std::optional<std::uint32_t> attributes =
        takes_attributes(folder, copy.path) ? platform::file_attributes(folder, copy.path)
                                            : std::nullopt;
    if (const std::error_code error =
            folder_files::replace_clearing_flags(folder, copy.path, desktop_ini)) {
        folder_files::fail(what, folder / desktop_ini, error);
    }
    if (attributes) {
        // The file is the folder's own again whatever its flags: they only hide it.
        (void)platform::set_file_attributes(folder, desktop_ini,
                                            attribute_set(*attributes & ~copy.added));
    }
}

// Takes our part out of the folder's desktop.ini. Returns false when that removes the file.
bool restore_desktop_ini(const FolderHandle& folder, const OurFiles& files) {
    const std::string what = "Não foi possível restaurar";
    const CurrentIni current = current_ini(folder, files.desktop_ini);
    if (const std::optional<SavedCopy> copy = our_copy(saved_copies(folder, files, current))) {
        give_back(folder, *copy, files.desktop_ini, what);
        return true;
    }
    const std::optional<std::string> rest =
        current.kind == Kind::FILE && current.bytes != DESKTOP_INI_TEXT
            ? desktop_ini::without_icon(current.bytes)
            : std::nullopt;
    if (!rest) {
        folder_files::remove_file(folder, files.desktop_ini);
        return false;
    }
    // A file that names no icon is the folder's own as it stands: left untouched.
    if (*rest == current.bytes) {
        return true;
    }
    const std::optional<std::uint32_t> attributes =
        platform::file_attributes(folder, files.desktop_ini);
    StagedFile edited(folder, files.desktop_ini, *rest,
                      attribute_set(attributes.value_or(FILE_ATTRIBUTE_NORMAL)), std::nullopt, what,
                      files.desktop_ini);
    edited.install(what);
    return true;
}

// Sets the folder's own flags and reads them back; throws Failure saying why when they did not
// stick, the folder's earlier flags put back.
void set_folder_flags(const FolderHandle& folder, std::uint32_t attributes, std::uint32_t needed,
                      const std::optional<std::uint32_t>& earlier) {
    const std::error_code error =
        folder_files::set_attributes_read_back(folder, {}, attributes, needed);
    if (!error) {
        return;
    }
    if (earlier) {
        (void)platform::set_file_attributes(folder, {}, *earlier);
    }
    throw Failure("Não foi possível definir os atributos da pasta '" + utf8_text(folder.path()) +
                  "': " + platform::error_text(error) + ". Nada foi alterado.");
}

// Longer than any other run holds a folder: renames and small writes, and the Linux file
// managers' part.
constexpr auto LOCK_WAIT = std::chrono::seconds(5);
constexpr auto LOCK_POLL = std::chrono::milliseconds(20);

} // namespace

FolderLock::FolderLock(const FolderHandle& folder) : _folder(folder) {
    const auto give_up = std::chrono::steady_clock::now() + LOCK_WAIT;
    std::error_code error;
    while ((error = folder.lock()) == std::errc::resource_unavailable_try_again &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(LOCK_POLL);
    }
    if (error == std::errc::resource_unavailable_try_again) {
        throw Failure("Outra execução do Kestrix está alterando a pasta '" +
                      utf8_text(folder.path()) +
                      "' e não terminou; tente de novo mais tarde. Nada foi alterado.");
    }
    if (error) {
        folder_files::fail("Não foi possível reservar a pasta", folder.path(), error);
    }
}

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

bool carries_our_icon(const FolderHandle& folder) {
    try {
        const OurFiles files = our_files(folder);
        if (kind_of(folder, files.icon) != Kind::FILE) {
            return false;
        }
        const CurrentIni current = current_ini(folder, files.desktop_ini);
        return current.kind == Kind::FILE && (current.bytes == DESKTOP_INI_TEXT ||
                                              our_copy(saved_copies(folder, files, current)));
    } catch (const Failure&) {
        return false;
    }
}

bool carries_our_icon(const fs::path& folder_path) {
    std::error_code error;
    const FolderHandle folder = platform::open_folder(folder_path, error);
    return folder.is_open() && carries_our_icon(folder);
}

std::optional<platform::FileTime> whole_icon_time(const FolderHandle& folder) {
    if (!carries_our_icon(folder) || !folder_files::stale_temporary_names(folder).empty()) {
        return std::nullopt;
    }
    const auto has = [&](const fs::path& name, std::uint32_t flags) {
        const std::optional<std::uint32_t> attributes = platform::file_attributes(folder, name);
        return attributes && (*attributes & flags) == flags;
    };
    const OurFiles files = our_files(folder);
    if (!has(files.icon, ICON_FLAGS) || !has(files.desktop_ini, DESKTOP_INI_FLAGS) ||
        !has({}, FOLDER_NEEDED_FLAGS)) {
        return std::nullopt;
    }
    return platform::file_info(folder, files.icon).modified;
}

void remove_left_overs(const FolderHandle& folder) {
    folder_files::remove_stale_temporaries(folder);
}

fs::path folder_icon_path(const fs::path& folder_path) {
    return folder_path / folder_icon_name(folder_files::open_folder(folder_path));
}

fs::path folder_icon_name(const FolderHandle& folder) {
    return our_files(folder).icon;
}

std::optional<std::string> desktop_ini_icon(const fs::path& folder_path) {
    const FolderHandle folder = folder_files::open_folder(folder_path);
    const fs::path desktop_ini = our_files(folder).desktop_ini;
    switch (kind_of(folder, desktop_ini)) {
    case Kind::LINK:
        throw Failure("'" + utf8_text(folder / desktop_ini) +
                      "' é um link simbólico, que não é seguido.");
    case Kind::FOLDER:
    case Kind::OTHER:
        throw Failure("'" + utf8_text(folder / desktop_ini) + "' não é um arquivo comum.");
    default:
        break;
    }
    const std::optional<std::string> bytes = folder_files::readable_small_file(folder, desktop_ini);
    return bytes ? desktop_ini::icon_location(*bytes) : std::nullopt;
}

FolderHandle open_chosen_folder(const fs::path& folder_path) {
    return folder_files::open_folder(folder_path);
}

IconChange set_folder_icon(const fs::path& folder_path, const fs::path& ico_path) {
    return set_folder_icon(folder_files::open_folder(folder_path), ico_path);
}

IconChange set_folder_icon(const FolderHandle& folder, const fs::path& ico_path,
                           std::optional<platform::FileTime> modified) {
    const FolderLock lock(folder);
    if (!platform::keeps_file_attributes(folder)) {
        throw Failure("A unidade de '" + utf8_text(folder.path()) +
                      "' não guarda os atributos do Windows de que um ícone de pasta precisa.");
    }
    const OurFiles files = our_files(folder);
    require_not_folder(folder, files.icon);
    require_not_folder(folder, files.desktop_ini);
    folder_files::remove_stale_temporaries(folder);

    // Everything that can fail for want of space is written before anything is replaced.
    const std::string icon_what = "Não foi possível copiar o ícone para";
    const IconSource source = read_icon(ico_path, folder / files.icon);
    StagedFile staged_icon(folder, files.icon, source.bytes, ICON_FLAGS,
                           modified ? modified : source.modified, icon_what);

    const std::string ini_what = "Não foi possível gravar";
    const CurrentIni current = current_ini(folder, files.desktop_ini);
    const std::vector<SavedCopy> copies = saved_copies(folder, files, current);
    const std::optional<SavedCopy> kept_copy = our_copy(copies);
    // The folder's own desktop.ini (a file other than our text, or a link) is saved on the first
    // apply; a later one finds it saved.
    const bool saves_own =
        !kept_copy && ((current.kind == Kind::FILE && current.bytes != DESKTOP_INI_TEXT) ||
                       current.kind == Kind::LINK);
    const std::string edited = current.kind == Kind::FILE && (kept_copy || saves_own)
                                   ? desktop_ini::with_our_icon(current.bytes)
                                   : std::string(DESKTOP_INI_TEXT);
    if (edited.size() > folder_files::MAX_DESKTOP_INI_BYTES) {
        folder_files::fail_too_large(folder / files.desktop_ini);
    }
    // An edit of the folder's own file keeps its permissions and owner.
    const std::optional<fs::path> access_of = current.kind == Kind::FILE && (kept_copy || saves_own)
                                                  ? std::optional<fs::path>(files.desktop_ini)
                                                  : std::nullopt;
    StagedFile staged_ini(folder, files.desktop_ini, edited, DESKTOP_INI_FLAGS, std::nullopt,
                          ini_what, access_of);

    // The folder's flags first: a drive that does not keep them leaves the folder untouched, and
    // a run stopped later leaves no icon in place without them.
    const std::optional<std::uint32_t> folder_flags = platform::file_attributes(folder, {});
    set_folder_flags(folder, FOLDER_FLAGS, FOLDER_NEEDED_FLAGS, folder_flags);
    const std::optional<fs::path> old_icon = set_icon_aside(folder, files.icon);
    std::optional<MovedIni> moved;
    try {
        staged_icon.install(icon_what);
        if (saves_own) {
            moved = move_own_ini(folder, files, ini_what);
        }
        staged_ini.install(ini_what);
    } catch (const Failure&) {
        if (moved) {
            move_back(folder, *moved, files.desktop_ini);
        }
        take_back_icon(folder, old_icon, files.icon);
        if (folder_flags) {
            (void)platform::set_file_attributes(folder, {}, *folder_flags);
        }
        throw;
    }
    // Copies that are not the one kept are stale, and so is the earlier icon. One left behind does
    // no harm, as it never counts (and a later run takes the icon away), so a refusal to remove it
    // is not reported.
    std::vector<fs::path> leftovers;
    for (const SavedCopy& copy : copies) {
        const bool kept =
            (kept_copy && copy.path == kept_copy->path) || (moved && copy.path == moved->copy);
        if (!kept) {
            leftovers.push_back(copy.path);
        }
    }
    if (old_icon) {
        leftovers.push_back(*old_icon);
    }
    for (const fs::path& leftover : leftovers) {
        try {
            folder_files::remove_file(folder, leftover);
        } catch (const Failure&) {
        }
    }
    platform::notify_folder_changed(folder.path());
    return {folder_display_name(folder.path())};
}

IconChange reset_folder_icon(const fs::path& folder_path) {
    return reset_folder_icon(folder_files::open_folder(folder_path));
}

IconChange reset_folder_icon(const FolderHandle& folder) {
    const FolderLock lock(folder);
    const OurFiles files = our_files(folder);
    require_not_folder(folder, files.icon);
    require_not_folder(folder, files.desktop_ini);
    folder_files::remove_stale_temporaries(folder);
    // Every step until the icon is deleted can be undone, so a restore that cannot finish leaves
    // the folder as it was.
    const std::optional<fs::path> icon_aside = set_icon_aside(folder, files.icon);
    bool kept_own_ini = false;
    try {
        kept_own_ini = restore_desktop_ini(folder, files);
    } catch (const Failure&) {
        take_back_icon(folder, icon_aside, files.icon);
        throw;
    }
    if (icon_aside) {
        try {
            folder_files::remove_file(folder, *icon_aside);
        } catch (const Failure&) {
            take_back_icon(folder, icon_aside, files.icon);
            throw;
        }
    }
    // Windows reads a desktop.ini only in a read-only or system folder; read-only is what its own
    // Documents and Music folders carry.
    // A drive that keeps no attributes has none to clear.
    const std::error_code error =
        platform::keeps_file_attributes(folder)
            ? folder_files::set_attributes_read_back(
                  folder, {}, kept_own_ini ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_DIRECTORY, 0)
            : std::error_code();
    platform::notify_folder_changed(folder.path());
    if (error) {
        throw Failure("O ícone de '" + folder_display_name(folder.path()) +
                      "' foi removido, mas não foi possível definir os atributos da pasta: " +
                      platform::error_text(error) + ".");
    }
    return {folder_display_name(folder.path())};
}

} // namespace kestrix
