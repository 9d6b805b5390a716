/*
 * Converts between Qt strings and filesystem paths, copying the UTF-16 text in each direction.
 */
#include "folder/path_text.h"

namespace kestrix {

std::filesystem::path to_path(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

} // namespace kestrix
