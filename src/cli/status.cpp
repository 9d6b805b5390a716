#include "status.h"

#include "desktop_ini.h"
#include "failure.h"
#include "folder_icon.h"
#include "icon_entries.h"
#include "path_text.h"
#include "printable.h"

#include <QFile>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// The sizes in our icon, largest first: "256, 128, 64, 48, 32, 16 px".
std::string icon_sizes(const fs::path& icon_path) {
    QFile icon(to_qstring(icon_path));
    std::optional<std::vector<IconEntry>> entries;
    if (icon.open(QIODevice::ReadOnly)) {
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

// Where another program's desktop.ini points the shell; nothing when the folder has none that
// names an icon.
std::optional<std::string> foreign_icon(const fs::path& folder) {
    const fs::path desktop_ini = folder / DESKTOP_INI_NAME;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(desktop_ini, error))) {
        return std::nullopt;
    }
    std::ifstream in(desktop_ini, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return desktop_ini::icon_location(bytes);
}

} // namespace

int print_status(const std::vector<fs::path>& folders) {
    int status = 0;
    for (const fs::path& folder : folders) {
        const std::string name = printable(utf8_text(folder));
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            std::fprintf(stderr, "Erro: %s: não é uma pasta.\n", name.c_str());
            status = 1;
        } else if (carries_our_icon(folder)) {
            std::printf("%s: ícone do Kestrix (%s)\n", name.c_str(),
                        icon_sizes(folder / FOLDER_ICON_NAME).c_str());
        } else if (const std::optional<std::string> location = foreign_icon(folder)) {
            std::printf("%s: ícone personalizado por outro programa (%s)\n", name.c_str(),
                        printable(*location).c_str());
        } else {
            std::printf("%s: sem ícone personalizado\n", name.c_str());
            status = 1;
        }
    }
    return status;
}

} // namespace kestrix
