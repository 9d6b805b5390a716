#include "webp_decode.h"

// Without libwebp of its own, every WebP is decoded by Qt's reader.

namespace kestrix {

std::optional<WebpStill> webp_still(QIODevice& /*file*/) {
    return std::nullopt;
}

QImage decode_webp(QIODevice& /*file*/, QSize /*size*/) {
    return {};
}

std::optional<PictureStream> open_webp_stream(std::shared_ptr<QIODevice> /*file*/,
                                              const std::filesystem::path& /*path*/,
                                              NeededSize /*needed*/) {
    return std::nullopt;
}

std::optional<qint64> webp_stream_bytes(QIODevice& /*file*/, NeededSize /*needed*/) {
    return std::nullopt;
}

} // namespace kestrix
