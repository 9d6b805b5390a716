#include "status.h"

#include "failure.h"
#include "folder_icon.h"
#include "icon_entries.h"
#include "path_text.h"
#include "printable.h"

#include <QIODevice>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

// A read-only QIODevice over a file opened by its own name: Qt's file names are text, and a name
// that is not UTF-8 would not survive them.
class FileDevice final : public QIODevice {
public:
    explicit FileDevice(const fs::path& path) : _in(path, std::ios::binary) {
        std::error_code error;
        _size = static_cast<qint64>(fs::file_size(path, error));
        if (_in.is_open() && !error) {
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
    }
    qint64 size() const override { return _size; }
    bool seek(qint64 position) override {
        _in.clear();
        _in.seekg(position);
        return QIODevice::seek(position) && bool(_in);
    }

protected:
    qint64 readData(char* data, qint64 length) override {
        _in.read(data, length);
        return _in.bad() ? -1 : _in.gcount();
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::ifstream _in;
    qint64 _size = 0;
};

// The sizes in our icon, largest first: "256, 128, 64, 48, 32, 16 px".
std::string icon_sizes(const fs::path& icon_path) {
    FileDevice icon(icon_path);
    std::optional<std::vector<IconEntry>> entries;
    if (icon.isOpen()) {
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
            if (carries_our_icon(folder)) {
                const fs::path icon = folder_icon_path(folder);
                const std::string shown = desktops == LinuxDesktops::INCLUDED
                                              ? linux_desktops_status(folder, icon)
                                              : std::string();
                std::printf("%s: ícone do Kestrix (%s)%s\n", name.c_str(), icon_sizes(icon).c_str(),
                            shown.c_str());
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
