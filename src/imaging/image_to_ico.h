#pragma once

#include "picture.h"

#include <QIODevice>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>
#include <vector>

namespace kestrix {

// The square sizes of a folder icon, in the order they are written.
inline constexpr std::array<int, 6> ICON_SIZES{256, 128, 64, 48, 32, 16};

// What a picture is read for when it becomes an icon: its largest size, whatever the picture's.
QSize icon_reading_size(QSize picture);

// The picture resampled to each of the sizes (stretched where the aspect ratio changes), or its
// vector drawn at each, all from one pass over its pixels. Throws what the resampler or the
// vector throws.
std::vector<QImage> picture_images(const Picture& picture, const std::vector<QSize>& sizes);

// Reads the picture at src_path and writes a Windows icon with every size in ICON_SIZES to
// dst_ico, replacing any file there. Each size is resampled from the picture (a large JPEG decoded
// smaller by libjpeg, see read_picture), or drawn from an SVG's vector, and stretched to the
// square. Returns what an SVG uses that was not drawn
// (VectorPicture::left_out), else nothing. Throws Failure with the decoder's or the writer's
// failure text.
QStringList image_to_ico(const std::filesystem::path& src_path,
                         const std::filesystem::path& dst_ico);

// The same from a picture file already open for reading, src_path naming it in the failures.
QStringList image_to_ico(QIODevice& source, const std::filesystem::path& src_path,
                         const std::filesystem::path& dst_ico);

// The same, the icon file's bytes put into ico instead of a file.
QStringList image_to_ico(QIODevice& source, const std::filesystem::path& src_path, QByteArray& ico);

} // namespace kestrix
