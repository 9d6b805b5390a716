#include "path_text.h"

#include <type_traits>

namespace kestrix {

std::filesystem::path to_path(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString to_qstring(const std::filesystem::path& path) {
    // The standard library's own conversion throws on bytes that are not UTF-8.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return QString::fromStdString(path.native());
    } else {
        return QString::fromStdU16String(path.u16string());
    }
}

} // namespace kestrix
