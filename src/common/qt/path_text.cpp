#include "path_text.h"

#include <string>

namespace kestrix {

namespace {

// The standard library's own conversion throws on bytes that are not UTF-8; Qt's replaces them.
// Each system's paths use one of the two.
[[maybe_unused]] QString from_native(const std::string& bytes) {
    return QString::fromStdString(bytes);
}
[[maybe_unused]] QString from_native(const std::wstring& utf16) {
    return QString::fromStdWString(utf16);
}

} // namespace

std::filesystem::path to_path(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString to_qstring(const std::filesystem::path& path) {
    return from_native(path.native());
}

} // namespace kestrix
