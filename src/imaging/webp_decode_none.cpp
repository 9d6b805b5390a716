#include "webp_decode.h"

// Without libwebp of its own, every WebP is decoded by Qt's reader.

namespace kestrix {

std::optional<WebpStill> webp_still(QIODevice& /*file*/) {
    return std::nullopt;
}

QImage decode_webp(QIODevice& /*file*/, QSize /*size*/) {
    return {};
}

} // namespace kestrix
