#include "linux_desktops.h"

// Windows reads a folder's icon from its desktop.ini alone.
namespace kestrix {

std::vector<std::string> show_on_linux_desktops(const platform::FolderHandle&) {
    return {};
}

std::vector<std::string> remove_from_linux_desktops(const platform::FolderHandle&,
                                                    const std::filesystem::path&) {
    return {};
}

bool linux_desktops_show(const platform::FolderHandle&) {
    return true;
}

std::string linux_desktops_status(const std::filesystem::path&, const std::filesystem::path&) {
    return {};
}

} // namespace kestrix
