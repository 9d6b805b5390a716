#include "status.h"

#include "failure.h"
#include "folder_icon.h"
#include "icon_entries.h"
#include "path_text.h"
#include "printable.h"

#include <QBuffer>

#include <cstdio>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// Far above any icon of ours: its six images take well under 1 MiB.
constexpr std::uintmax_t MAX_ICON_BYTES = std::uintmax_t(64) << 20;

// The sizes in our icon, largest first: "256, 128, 64, 48, 32, 16 px". The icon is opened in the
// folder without blocking and never through a link, and read only when the open file is a plain
// one: a FIFO or device swapped in after the folder was looked at is never waited on.
std::string icon_sizes(const platform::FolderHandle& folder, const fs::path& icon_name) {
    std::error_code error;
    const std::optional<std::string> bytes =
        platform::read_file(folder, icon_name, MAX_ICON_BYTES, error);
    std::optional<std::vector<IconEntry>> entries;
    if (bytes) {
        QByteArray data = QByteArray::fromStdString(*bytes);
        QBuffer icon(&data);
        icon.open(QIODevice::ReadOnly);
        entries = icon_entries(icon);
    }
    if (!entries) {
        return "ilegível";
    }
    std::string sizes;
    for (const IconEntry& entry : *entries) {
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(entry.size.width());
        if (entry.size.height() != entry.size.width()) {
            sizes += "×" + std::to_string(entry.size.height());
        }
    }
    return sizes + " px";
}

} // namespace

int print_status(const std::vector<fs::path>& folders, LinuxDesktops desktops) {
    int status = 0;
    for (const fs::path& folder : folders) {
        const std::string name = printable(utf8_text(folder));
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            std::fprintf(stderr, "Erro: %s: não é uma pasta.\n", name.c_str());
            status = 1;
            continue;
        }
        try {
            const std::optional<std::string> location = desktop_ini_icon(folder);
            const platform::FolderHandle handle = open_chosen_folder(folder);
            if (carries_our_icon(handle)) {
                const fs::path icon = folder_icon_path(folder);
                const std::string shown = desktops == LinuxDesktops::INCLUDED
                                              ? linux_desktops_status(folder, icon)
                                              : std::string();
                std::printf("%s: ícone do Kestrix (%s)%s\n", name.c_str(),
                            icon_sizes(handle, icon.filename()).c_str(), shown.c_str());
            } else if (location) {
                std::printf("%s: ícone personalizado por outro programa (%s)\n", name.c_str(),
                            printable(*location).c_str());
            } else {
                // The exit status says a folder has no custom icon; its reason goes with the other
                // failures.
                std::fprintf(stderr, "%s: sem ícone personalizado\n", name.c_str());
                status = 1;
            }
        } catch (const Failure& failure) {
            std::fprintf(stderr, "Erro: %s: %s\n", name.c_str(), printable(failure.what()).c_str());
            status = 1;
        }
    }
    return status;
}

} // namespace kestrix
