/*
 * Reads a WebP's header to tell whether it is a still picture, and decodes one whole through
 * libwebp straight into a QImage's memory. Both entry points read from the file's start and put it
 * back there, so they can be called in either order. Failures come back as an empty optional or a
 * null image, never as an exception.
 */
#include "webp_decode.h"

#include <QIODevice>

#include <webp/decode.h>

namespace kestrix {

namespace {

constexpr int LOSSY = 1;
constexpr int LOSSLESS = 2;
// Enough of a file for the features of a still WebP, unless a large colour profile comes first.
constexpr qint64 HEADER_BYTES = 65536;

const uint8_t* data_of(const QByteArray& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

VP8StatusCode read_features(QIODevice& file, WebPBitstreamFeatures& features) {
    file.seek(0);
    const QByteArray start = file.peek(HEADER_BYTES);
    VP8StatusCode status = WebPGetFeatures(data_of(start), std::size_t(start.size()), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
        // The peek left the position at 0, so this reads the file from its first byte, not from
        // where the peek ended.
        const QByteArray whole = file.readAll();
        status = WebPGetFeatures(data_of(whole), std::size_t(whole.size()), &features);
    }
    file.seek(0);
    return status;
}

} // namespace

std::optional<WebpStill> webp_still(QIODevice& file) {
    WebPBitstreamFeatures features{};
    // libwebp reports format 0 for an undefined or mixed bitstream, which is neither of the two
    // kinds WebpStill can describe.
    if (read_features(file, features) != VP8_STATUS_OK || features.has_animation != 0 ||
        (features.format != LOSSY && features.format != LOSSLESS)) {
        return std::nullopt;
    }
    return WebpStill{features.format == LOSSLESS, features.has_alpha != 0,
                     QSize(features.width, features.height)};
}

QImage decode_webp(QIODevice& file, QSize size) {
    file.seek(0);
    const QByteArray bytes = file.readAll();
    file.seek(0);
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0 ||
        WebPGetFeatures(data_of(bytes), std::size_t(bytes.size()), &config.input) !=
            VP8_STATUS_OK) {
        return {};
    }
    const QSize stored(config.input.width, config.input.height);
    if (size != stored) {
        if (config.input.format != LOSSLESS) {
            return {};
        }
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    // A lossy picture's filtering and conversion run beside its decoding.
    config.options.use_threads = 1;
    QImage image(size, config.input.has_alpha != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    // Qt's 32-bit formats are native integers 0xAARRGGBB, so in memory the bytes run B, G, R, A on
    // a little-endian machine and A, R, G, B on a big-endian one.
    config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
    config.output.is_external_memory = 1;
    // The image owns these pixels and libwebp only writes into them, so config.output has nothing
    // to free.
    config.output.u.RGBA = {image.bits(), int(image.bytesPerLine()),
                            std::size_t(image.sizeInBytes())};
    return WebPDecode(data_of(bytes), std::size_t(bytes.size()), &config) == VP8_STATUS_OK
               ? image
               : QImage();
}

} // namespace kestrix
