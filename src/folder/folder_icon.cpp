#include "folder_icon.h"

#include "desktop_ini.h"
#include "failure.h"
#include "folder_files.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

using folder_files::Kind;
using folder_files::kind_of;
using folder_files::StagedFile;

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

OurFiles our_files(const fs::path& folder) {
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

CurrentIni current_ini(const fs::path& desktop_ini) {
    if (std::optional<std::string> bytes = folder_files::readable_small_file(desktop_ini)) {
        return {Kind::FILE, *std::move(bytes)};
    }
    const Kind kind = kind_of(desktop_ini);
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

std::vector<SavedCopy> saved_copies(const OurFiles& files, const CurrentIni& current) {
    std::vector<SavedCopy> copies;
    for (std::size_t i = 0; i < SAVED_COPY_NAMES.size(); ++i) {
        const fs::path& path = files.copies[i];
        bool ours = false;
        if (kind_of(path) == Kind::LINK) {
            ours = current.kind == Kind::FILE && current.bytes == DESKTOP_INI_TEXT;
        } else {
            std::error_code error;
            const std::optional<std::string> bytes = folder_files::small_file_bytes(path, error);
            // A copy too large is none we made; one that cannot be read cannot be judged, and
            // nothing is done with it unjudged.
            if (error && error != std::errc::file_too_large) {
                folder_files::fail("Não foi possível ler", path, error);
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
bool takes_attributes(const fs::path& file) {
    std::error_code error;
    return kind_of(file) == Kind::FILE && fs::hard_link_count(file, error) == 1;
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

MovedIni move_own_ini(const OurFiles& files, const std::string& what) {
    const bool gets_flags = takes_attributes(files.desktop_ini);
    const std::uint32_t original =
        gets_flags
            ? platform::file_attributes(files.desktop_ini).value_or(0) & ~FILE_ATTRIBUTE_NORMAL
            : 0;
    const std::uint32_t added =
        gets_flags ? (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~original : 0;
    const std::size_t index = static_cast<std::size_t>(
        std::find_if(SAVED_COPY_NAMES.begin(), SAVED_COPY_NAMES.end(),
                     [&](const SavedCopyName& name) { return name.added == added; }) -
        SAVED_COPY_NAMES.begin());
    // A stale copy under that name is replaced under its own spelling, so that no other
    // spelling of it is left to remove afterwards.
    const fs::path copy =
        kind_of(files.copies[index]) != Kind::ABSENT
            ? files.copies[index]
            : files.desktop_ini.parent_path() / (files.desktop_ini.filename().native() +
                                                 fs::path(SAVED_COPY_NAMES[index].suffix).native());
    if (const std::error_code error =
            folder_files::replace_clearing_flags(files.desktop_ini, copy)) {
        folder_files::fail(what, files.desktop_ini, error);
    }
    if (gets_flags) {
        platform::set_file_attributes(copy, original | added);
        return {copy, original};
    }
    return {copy, std::nullopt};
}

// Puts a moved desktop.ini back when the apply cannot finish.
void move_back(const MovedIni& moved, const fs::path& desktop_ini) {
    if (!platform::replace_file(moved.copy, desktop_ini) && moved.attributes) {
        platform::set_file_attributes(desktop_ini, attribute_set(*moved.attributes));
    }
}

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
        folder_files::fail("Não foi possível ler o ícone", source,
                           {errno ? errno : EIO, std::generic_category()});
    }
    return bytes;
}

// Moves our icon out of the way under a temporary name, so that a restore that cannot finish
// can put it back. Nothing when there is none.
std::optional<fs::path> set_icon_aside(const fs::path& icon) {
    if (kind_of(icon) == Kind::ABSENT) {
        return std::nullopt;
    }
    const fs::path aside = folder_files::temporary_name(icon.parent_path());
    if (const std::error_code error = platform::replace_file(icon, aside)) {
        // Gone in between: a restore running beside this one took it.
        if (kind_of(icon) == Kind::ABSENT) {
            return std::nullopt;
        }
        folder_files::fail("Não foi possível excluir", icon, error);
    }
    return aside;
}

// Gives the folder its own desktop.ini back: the saved copy in its place, without the flags it
// gained.
void give_back(const SavedCopy& copy, const fs::path& desktop_ini, const std::string& what) {
    const std::optional<std::uint32_t> attributes =
        takes_attributes(copy.path) ? platform::file_attributes(copy.path) : std::nullopt;
    if (const std::error_code error =
            folder_files::replace_clearing_flags(copy.path, desktop_ini)) {
        folder_files::fail(what, desktop_ini, error);
    }
    if (attributes) {
        platform::set_file_attributes(desktop_ini, attribute_set(*attributes & ~copy.added));
    }
}

// Takes our part out of the folder's desktop.ini. Returns false when that removes the file.
bool restore_desktop_ini(const OurFiles& files) {
    const std::string what = "Não foi possível restaurar";
    const CurrentIni current = current_ini(files.desktop_ini);
    if (const std::optional<SavedCopy> copy = our_copy(saved_copies(files, current))) {
        give_back(*copy, files.desktop_ini, what);
        return true;
    }
    const std::optional<std::string> rest =
        current.kind == Kind::FILE && current.bytes != DESKTOP_INI_TEXT
            ? desktop_ini::without_icon(current.bytes)
            : std::nullopt;
    if (!rest) {
        folder_files::remove_file(files.desktop_ini);
        return false;
    }
    const std::optional<std::uint32_t> attributes = platform::file_attributes(files.desktop_ini);
    StagedFile edited(files.desktop_ini, *rest, what);
    edited.install(what);
    if (attributes) {
        platform::set_file_attributes(files.desktop_ini, *attributes);
    }
    return true;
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
    try {
        const OurFiles files = our_files(folder_path);
        if (kind_of(files.icon) != Kind::FILE) {
            return false;
        }
        const CurrentIni current = current_ini(files.desktop_ini);
        return current.kind == Kind::FILE &&
               (current.bytes == DESKTOP_INI_TEXT || our_copy(saved_copies(files, current)));
    } catch (const Failure&) {
        return false;
    }
}

fs::path folder_icon_path(const fs::path& folder_path) {
    return our_files(folder_path).icon;
}

std::optional<std::string> desktop_ini_icon(const fs::path& folder_path) {
    const fs::path desktop_ini = our_files(folder_path).desktop_ini;
    switch (kind_of(desktop_ini)) {
    case Kind::LINK:
        throw Failure("'" + utf8_text(desktop_ini) + "' é um link simbólico, que não é seguido.");
    case Kind::OTHER:
        throw Failure("'" + utf8_text(desktop_ini) + "' não é um arquivo comum.");
    default:
        break;
    }
    const std::optional<std::string> bytes = folder_files::readable_small_file(desktop_ini);
    return bytes ? desktop_ini::icon_location(*bytes) : std::nullopt;
}

std::string set_folder_icon(const fs::path& folder_path, const fs::path& ico_path) {
    require_folder(folder_path);
    const fs::path folder = folder_itself(folder_path);
    if (!platform::keeps_file_attributes(folder)) {
        throw Failure("A unidade de '" + utf8_text(folder_path) +
                      "' não guarda os atributos do Windows de que um ícone de pasta precisa.");
    }
    const OurFiles files = our_files(folder_path);
    require_not_folder(files.icon);
    require_not_folder(files.desktop_ini);

    // Everything that can fail for want of space is written before anything is replaced.
    const std::string icon_what = "Não foi possível copiar o ícone para";
    StagedFile staged_icon(files.icon, icon_bytes(ico_path, files.icon), icon_what);
    // The icon works without its original time, so a file system that refuses it is not an error.
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(ico_path, error);
    if (!error) {
        fs::last_write_time(staged_icon.path(), modified, error);
    }

    const std::string ini_what = "Não foi possível gravar";
    const CurrentIni current = current_ini(files.desktop_ini);
    const std::vector<SavedCopy> copies = saved_copies(files, current);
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
        folder_files::fail_too_large(files.desktop_ini);
    }
    StagedFile staged_ini(files.desktop_ini, edited, ini_what);

    staged_icon.install(icon_what);
    std::optional<MovedIni> moved;
    if (saves_own) {
        moved = move_own_ini(files, ini_what);
    }
    try {
        staged_ini.install(ini_what);
    } catch (const Failure&) {
        if (moved) {
            move_back(*moved, files.desktop_ini);
        }
        throw;
    }
    platform::set_file_attributes(files.desktop_ini, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    platform::set_file_attributes(files.icon, FILE_ATTRIBUTE_HIDDEN);
    platform::set_file_attributes(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // Copies that are not the one kept are stale. One left behind does no harm, as it never
    // counts, so a refusal to remove it is not reported.
    for (const SavedCopy& copy : copies) {
        const bool kept =
            (kept_copy && copy.path == kept_copy->path) || (moved && copy.path == moved->copy);
        if (!kept) {
            try {
                folder_files::remove_file(copy.path);
            } catch (const Failure&) {
            }
        }
    }
    platform::notify_folder_changed(folder_path);
    return "Ícone aplicado com sucesso em '" + folder_display_name(folder_path) + "'!";
}

std::string reset_folder_icon(const fs::path& folder_path) {
    const OurFiles files = our_files(folder_path);
    require_not_folder(files.icon);
    require_not_folder(files.desktop_ini);
    // Every step until the icon is deleted can be undone, so a restore that cannot finish leaves
    // the folder as it was.
    const std::optional<fs::path> icon_aside = set_icon_aside(files.icon);
    bool kept_own_ini = false;
    try {
        kept_own_ini = restore_desktop_ini(files);
    } catch (const Failure&) {
        if (icon_aside) {
            platform::replace_file(*icon_aside, files.icon);
        }
        throw;
    }
    if (icon_aside) {
        try {
            folder_files::remove_file(*icon_aside);
        } catch (const Failure&) {
            platform::replace_file(*icon_aside, files.icon);
            throw;
        }
    }
    // Windows reads a desktop.ini only in a read-only or system folder; read-only is what its own
    // Documents and Music folders carry.
    platform::set_file_attributes(folder_itself(folder_path), kept_own_ini
                                                                  ? FILE_ATTRIBUTE_READONLY
                                                                  : FILE_ATTRIBUTE_DIRECTORY);
    platform::notify_folder_changed(folder_path);
    return "Ícone de '" + folder_display_name(folder_path) + "' restaurado para o padrão!";
}

} // namespace kestrix
