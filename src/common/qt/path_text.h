#pragma once

#include <QString>

#include <filesystem>

namespace kestrix {

// Paths cross between Qt and the standard library through UTF-16, never through a narrow encoding
// (on Windows that would be the ANSI code page and would break non-ASCII folder names).
std::filesystem::path to_path(const QString& text);

// A path as text for people. Where paths are bytes (POSIX) a name that is not UTF-8 is shown with
// replacement characters: exact on Windows, never a failure anywhere.
QString to_qstring(const std::filesystem::path& path);

} // namespace kestrix
