#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace kestrix {

// A Windows icon file holding the given square images (sides 1 to 256), in the given order: the
// 256-pixel image as PNG, the smaller ones as 32-bit bitmaps with their AND mask.
QByteArray ico_file_bytes(const std::vector<QImage>& images);

// Writes ico_file_bytes(images) to path through a save file, so a failed write leaves any earlier
// file there whole. Throws FolderError with the writer's failure text.
void write_ico_file(const QString& path, const std::vector<QImage>& images);

} // namespace kestrix
