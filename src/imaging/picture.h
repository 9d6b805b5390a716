#pragma once

#include "picture_file.h"
#include "picture_stream.h"
#include "reduced_decode.h"
#include "vector_picture.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>
#include <variant>

class QFile;

namespace kestrix {

// Pixels decoded smaller than the picture, as a JPEG's decoder can make them, and the size of the
// picture itself (orientation applied).
struct ReducedPicture final {
    QImage pixels;
    QSize size;
};

// A picture as its file gives it: decoded pixels (whole or reduced), a large PNG or lossy WebP
// still to be decoded row by row as it is resampled, or an SVG kept as the vector it is.
using Picture = std::variant<QImage, VectorPicture, ReducedPicture, PictureStream>;

// Reads a picture file as read_raster_picture does, but an SVG or SVGZ file (by content; also when
// an image plugin would take it as one) is kept as a vector, never rasterised at the size it
// declares. Throws Failure as read_raster_picture does, or with the vector's reason.
[[nodiscard]] Picture read_picture(const std::filesystem::path& path);

// The same for a picture that will be resampled to needed(its size) at most: a large JPEG is
// decoded smaller by libjpeg itself (see jpeg_reduced_size) and given as a ReducedPicture, a large
// PNG or lossy WebP as a PictureStream (after the same checks), the file kept open by it. The
// second reads a file already open (its content is all that is used; path names it in failures),
// which must stay open while the picture is used.
[[nodiscard]] Picture read_picture(const std::filesystem::path& path, NeededSize needed);
[[nodiscard]] Picture read_picture(QIODevice& file, const std::filesystem::path& path,
                                   NeededSize needed);

// The bytes of pixels read_picture holds at once for needed, from the file's header: the decoded
// pixels in the decoder's own format (a 16-bit or float picture takes 8 or 16 bytes a pixel),
// with their 32-bit copy where one is made. Nothing where the header does not tell (a vector,
// whose embedded pictures may take any size). The file is left at its start.
[[nodiscard]] std::optional<qint64> decoding_bytes(QIODevice& file, NeededSize needed);

// The pixels of a decoded picture, whole or reduced; null for a stream or a vector.
QImage picture_pixels(const Picture& picture);

// What the picture uses that is not drawn (VectorPicture::left_out); nothing for pixels.
QStringList left_out_of(const Picture& picture);

// The picture's own size: the decoded size, the size a reduced picture stands for, the size of
// a stream, or the size the vector declares.
QSize picture_size(const Picture& picture);

// Decodes a picture file the way every part of the program sees it: EXIF orientation applied,
// the largest image of an ICO or ICNS file, the first frame of an animated or multi-page picture.
// The path's bytes are used as they are, so any name the system allows works. The format comes
// from the content, whatever the name's suffix says.
// Pictures whose RGBA data fits in 1 GiB decode once raise_qt_allocation_limit has run. An ICO's
// entries are sized from their own headers and only the largest that decodes is decoded. The result
// has one of QImage's 32-bit formats (RGB32, ARGB32 or ARGB32_Premultiplied): the decoder's own
// when it is one of them, else RGB32 or premultiplied. Throws Failure with a readable text that
// names the file when it is no regular file, cannot be read, cannot be decoded, is too large, or
// ends before its picture does. An SVG is drawn at the size it declares, within the same limit.
[[nodiscard]] QImage read_raster_picture(const std::filesystem::path& path);

// Raises Qt's allocation limit for decoding, which is global and stops at 256 MiB by default, so
// that every picture read_raster_picture accepts decodes. Each program calls it once at start-up,
// before its first picture.
void raise_qt_allocation_limit();

// True for the 32-bit formats every decoded picture has, which the resampler reads as they are:
// RGB32, ARGB32 and ARGB32_Premultiplied.
bool is_32_bit_format(QImage::Format format);

// True when the open file is an ICO file whose directory reads and whose largest image decodes:
// such a file is installed as it is. path names it in failures. Throws Failure as
// read_raster_picture does when that image is too large. The file is left at its start.
[[nodiscard]] bool is_icon_file(QIODevice& file, const std::filesystem::path& path);

} // namespace kestrix
