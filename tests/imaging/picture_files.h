#pragma once

#include "picture_bytes.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <vector>

// Pictures for the tests, made here rather than kept as files.

// Whether a still WebP is read for the size it is needed at by libwebp (a lossless one decoded
// smaller, a lossy one streamed): where the build has libwebp of its own, not in the Windows build,
// which decodes every WebP whole with Qt's reader.
#ifdef _WIN32
inline constexpr bool WEBP_BY_LIBWEBP = false;
#else
inline constexpr bool WEBP_BY_LIBWEBP = true;
#endif

// Every pixel different, so compressed data is long enough to be cut in the middle.
inline QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(state >> 24, state >> 16 & 0xFF, state >> 8 & 0xFF));
        }
    }
    return image;
}

// A WebP at the quality given: lossless at 100, as Qt's writer makes it.
inline QByteArray webp_of(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline constexpr int LOSSLESS_WEBP = 100;

// The images of an icon file in directory order, as Qt's own ICO reader sees them.
inline std::vector<QImage> icon_images(const QString& file) {
    QImageReader reader(file, "ico");
    std::vector<QImage> images;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        images.push_back(reader.read().convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}
