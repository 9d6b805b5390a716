#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <filesystem>
#include <vector>

namespace kestrix {

// A Windows icon file holding the given images, one directory entry each, in the given order:
// an image with a side of 256 as a PNG stream, the smaller ones as 32-bit BGRA bitmaps with
// their AND mask. Any 32-bit or other format goes in; the bitmaps store straight alpha.
// Throws std::invalid_argument for an empty list or an image that is null or has a side above
// 256, and Failure when PNG encoding fails.
[[nodiscard]] QByteArray ico_file_bytes(const std::vector<QImage>& images);

// Writes ico_file_bytes(images) to path as a new file beside it, opened exclusively and never
// through a link, then moved over it through the folder's handle: a write that fails leaves an
// earlier file at path as it was, and nothing of its own, and a symbolic link at path, planted at
// any moment, is replaced, never written through. Throws Failure with the system's reason (no
// space left, read-only drive, …).
void write_ico_file(const std::filesystem::path& path, const std::vector<QImage>& images);

// The same for an icon file's bytes made already (ico_file_bytes).
void write_ico_file(const std::filesystem::path& path, const QByteArray& bytes);

} // namespace kestrix
