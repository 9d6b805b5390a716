#pragma once

#include "picture_stream.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>

class QIODevice;

namespace kestrix {

// A still WebP, which this build decodes with libwebp of its own rather than through Qt's reader.
struct WebpStill final {
    bool lossless;
    bool alpha;
    QSize size;
};

// The WebP in the file, where this build decodes it itself: a still picture, lossy or lossless,
// and a build with libwebp of its own. Nothing for an animation (Qt's reader takes its first
// frame), a file whose header does not read, or a build without libwebp (Windows: Qt keeps its
// libwebp inside its plugin). The file is left at its start.
[[nodiscard]] std::optional<WebpStill> webp_still(QIODevice& file);

// The still WebP decoded by libwebp at `size`, in one of the 32-bit formats, on two threads
// where the picture allows. Smaller than the picture only for a lossless one: libwebp's scaling
// averages whole areas of its RGB samples. A lossy picture keeps its colour in half-sized planes,
// which a scaled decoding averages before they become RGB: at sharp colour edges, where the whole
// decoding clips colours out of range pixel by pixel, an icon came out 14 levels off. A null
// image when the file does not decode.
[[nodiscard]] QImage decode_webp(QIODevice& file, QSize size);

// A lossy still WebP decoded row by row while it is resampled, when it is worth streaming for
// what it is read for (worth_streaming), where this build decodes WebP itself. libwebp decodes its
// planes, in which colour is stored at half the size, and each row is made RGB from them as
// libwebp's whole decoding makes it, the pixels the same; the colour is never averaged before it
// is clipped, as a scaled decoding would. Nothing otherwise. path names the file in failures,
// thrown as Failure.
std::optional<PictureStream> open_webp_stream(std::shared_ptr<QIODevice> file,
                                              const std::filesystem::path& path, NeededSize needed);

// The bytes a stream of the file holds while it decodes, when open_webp_stream would give one.
std::optional<qint64> webp_stream_bytes(QIODevice& file, NeededSize needed);

} // namespace kestrix
