#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>

namespace kestrix {

// The square sizes of a folder icon, in the order they are written.
inline constexpr std::array<int, 6> ICON_SIZES{256, 128, 64, 48, 32, 16};

// Reads the picture at src_path and writes a Windows icon with every size in ICON_SIZES to
// dst_ico, replacing any file there. Each size is resampled from the whole picture, or drawn from
// an SVG's vector, and stretched to the square. Returns what an SVG uses that was not drawn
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
