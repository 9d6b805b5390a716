#include "linux_desktops.h"

// Windows reads a folder's icon from its desktop.ini alone.
namespace kestrix {

std::vector<std::string> show_on_linux_desktops(const std::filesystem::path&) {
    return {};
}

std::vector<std::string> remove_from_linux_desktops(const std::filesystem::path&,
                                                    const std::filesystem::path&) {
    return {};
}

std::string linux_desktops_status(const std::filesystem::path&, const std::filesystem::path&) {
    return {};
}

} // namespace kestrix
