/*
 * Carries a folder's installed icon to two separate records, the KDE one through kde_directory and
 * the GIO one through gio_metadata, and reads them back. Showing and removing run both parts
 * through noting, so that a failure in one becomes a note and the other still runs. The two
 * queries change nothing: one answers whether applying again is needed, the other writes text for
 * a status line.
 */
#include "linux_desktops.h"

#include "failure.h"
#include "failure_text.h"
#include "folder_icon.h"
#include "gio_metadata.h"
#include "kde_directory.h"

namespace fs = std::filesystem;

namespace kestrix {

namespace {

constexpr std::string_view GIO_MANAGERS = "GNOME Files, Nemo e Caja";
constexpr std::string_view KDE_MANAGER = "Dolphin";

using Note = std::optional<std::string>;

// Runs one file manager's part: its failure becomes a note after the lead, with the reason, and
// what it left a note of that file manager's.
template <typename Work>
void noting(std::vector<std::string>& notes, std::string_view manager, const std::string& lead,
            Work work) {
    try {
        // An empty result means there is nothing to tell; a note returned without an exception is
        // added without the lead, since the part did not fail.
        if (const Note left = work()) {
            notes.push_back(std::string(manager) + ": " + *left);
        }
    } catch (const std::exception& error) {
        notes.push_back(std::string(manager) + lead + ": " + failure_text(error));
    }
}

} // namespace

std::vector<std::string> show_on_linux_desktops(const platform::FolderHandle& folder) {
    fs::path icon;
    try {
        icon = folder_icon_name(folder);
    } catch (const std::exception& error) {
        // Both parts need the icon's name, so without it neither is tried and one line stands for
        // all the managers.
        return {"Os gerenciadores de arquivos do Linux não vão mostrar o ícone: " +
                failure_text(error)};
    }
    std::vector<std::string> notes;
    noting(notes, KDE_MANAGER, " não vai mostrar o ícone",
           [&] { return kde_directory::show_icon(folder, icon); });
    noting(notes, GIO_MANAGERS, " não vão mostrar o ícone", [&] {
        gio_metadata::set_custom_icon(folder, icon);
        // The GIO part has no note of its own to give; only an exception from it adds a line.
        return Note();
    });
    return notes;
}

std::vector<std::string> remove_from_linux_desktops(const platform::FolderHandle& folder,
                                                    const fs::path& icon_name) {
    std::vector<std::string> notes;
    noting(notes, KDE_MANAGER, " pode ainda mostrar o ícone",
           [&] { return kde_directory::remove_icon(folder, icon_name.filename()); });
    noting(notes, GIO_MANAGERS, " podem ainda mostrar o ícone", [&] {
        gio_metadata::unset_custom_icon(folder, icon_name.filename());
        return Note();
    });
    return notes;
}

bool linux_desktops_show(const platform::FolderHandle& folder) {
    try {
        const fs::path icon = folder_icon_name(folder);
        if (!kde_directory::shows_icon(folder, icon)) {
            return false;
        }
        // No answer counts as shown, while a definite false does not: otherwise a folder on a
        // system without a metadata service would be applied again on every run.
        return gio_metadata::names_icon(folder, icon).value_or(true);
    } catch (const Failure&) {
        return true;
    }
}

std::string linux_desktops_status(const fs::path& folder, const fs::path& icon) {
    const fs::path name = icon.filename();
    std::error_code error;
    const platform::FolderHandle held = platform::open_folder(folder, error);
    const auto yes_no = [](bool shown) { return shown ? std::string("sim") : std::string("não"); };
    std::string gio;
    try {
        // Three outcomes are kept apart: a folder that cannot be opened counts as a definite no,
        // an empty optional means that no service answered, and a Failure adds its own reason.
        const std::optional<bool> named =
            held.is_open() ? gio_metadata::names_icon(held, name) : std::optional<bool>(false);
        gio = named ? yes_no(*named) : "não se sabe, nenhum serviço de metadados responde";
    } catch (const Failure& failure) {
        gio = "não se sabe, " + std::string(failure.what());
    }
    return "; " + std::string(GIO_MANAGERS) + ": " + gio + "; " + std::string(KDE_MANAGER) + ": " +
           yes_no(held.is_open() && kde_directory::shows_icon(held, name));
}

} // namespace kestrix
