#pragma once

#include "ico_file.h"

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

// Writes ico_file_bytes(images) to path as write_ico_file of bytes does.
void write_ico_file(const std::filesystem::path& path, const std::vector<QImage>& images);

} // namespace kestrix
