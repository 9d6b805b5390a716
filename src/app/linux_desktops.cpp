#include "linux_desktops.h"

#include "failure_text.h"
#include "folder_icon.h"
#include "gio_metadata.h"
#include "kde_directory.h"

namespace fs = std::filesystem;

namespace kestrix {

namespace {

constexpr std::string_view GIO_MANAGERS = "GNOME Files, Nemo e Caja";
constexpr std::string_view KDE_MANAGER = "Dolphin";

// The folder itself where the path is a link to it: file managers show, and keep records for, the
// folder where it is.
fs::path folder_itself(const fs::path& folder) {
    std::error_code error;
    fs::path resolved = fs::canonical(folder, error);
    return error ? fs::absolute(folder, error) : resolved;
}

// Runs one file manager's part; its failure becomes a note with the reason.
template <typename Work>
void noting(std::vector<std::string>& notes, const std::string& lead, Work work) {
    try {
        work();
    } catch (const std::exception& error) {
        notes.push_back(lead + ": " + failure_text(error));
    }
}

} // namespace

std::vector<std::string> show_on_linux_desktops(const fs::path& folder) {
    const fs::path real = folder_itself(folder);
    fs::path icon;
    try {
        icon = folder_icon_path(real);
    } catch (const std::exception& error) {
        return {"Os gerenciadores de arquivos do Linux não vão mostrar o ícone: " +
                failure_text(error)};
    }
    std::vector<std::string> notes;
    noting(notes, std::string(KDE_MANAGER) + " não vai mostrar o ícone",
           [&] { kde_directory::show_icon(real, icon.filename()); });
    noting(notes, std::string(GIO_MANAGERS) + " não vão mostrar o ícone",
           [&] { gio_metadata::set_custom_icon(real, real / icon.filename()); });
    return notes;
}

std::vector<std::string> remove_from_linux_desktops(const fs::path& folder, const fs::path& icon) {
    const fs::path real = folder_itself(folder);
    std::vector<std::string> notes;
    noting(notes, std::string(KDE_MANAGER) + " pode ainda mostrar o ícone",
           [&] { kde_directory::remove_icon(real, icon.filename()); });
    noting(notes, std::string(GIO_MANAGERS) + " podem ainda mostrar o ícone",
           [&] { gio_metadata::unset_custom_icon(real, real / icon.filename()); });
    return notes;
}

std::string linux_desktops_status(const fs::path& folder, const fs::path& icon) {
    const fs::path real = folder_itself(folder);
    const fs::path installed = real / icon.filename();
    const std::optional<bool> gio = gio_metadata::names_icon(real, installed);
    const auto yes_no = [](bool shown) { return shown ? std::string("sim") : std::string("não"); };
    return "; " + std::string(GIO_MANAGERS) + ": " +
           (gio ? yes_no(*gio) : "não se sabe, nenhum serviço de metadados responde") + "; " +
           std::string(KDE_MANAGER) + ": " + yes_no(kde_directory::shows_icon(real, installed));
}

} // namespace kestrix
