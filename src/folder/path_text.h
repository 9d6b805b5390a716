#pragma once

#include <QString>

#include <filesystem>

namespace kestrix {

// Paths cross between Qt and the standard library through UTF-16, never through a narrow encoding
// (on Windows that would be the ANSI code page and would break non-ASCII folder names).
std::filesystem::path to_path(const QString& text);
QString to_qstring(const std::filesystem::path& path);

} // namespace kestrix
