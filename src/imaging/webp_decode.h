#pragma once

#include <QImage>
#include <QSize>

#include <optional>

class QIODevice;

namespace kestrix {

// A still WebP, which this build decodes with libwebp of its own rather than through Qt's reader.
struct WebpStill final {
    bool lossless;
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

} // namespace kestrix
