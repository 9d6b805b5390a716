#pragma once

#include <QByteArray>

#include <filesystem>

namespace kestrix {

// Writes an icon file's bytes to path as a new file beside it, opened exclusively and never
// through a link, then moved over it through the folder's handle: a write that fails leaves an
// earlier file at path as it was, and nothing of its own, and a symbolic link at path, planted at
// any moment, is replaced, never written through. Throws Failure with the system's reason (no
// space left, read-only drive, …).
void write_ico_file(const std::filesystem::path& path, const QByteArray& bytes);

} // namespace kestrix
