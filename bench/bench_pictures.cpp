/*
 * Paints a synthetic photo pixel by pixel and saves it in the picture's format. Each colour is a
 * smooth function of relative position plus a little noise. The generator is seeded afresh on
 * every call, so pictures written earlier do not change the pixels of a later one.
 */
#include "bench_pictures.h"

#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace kestrix {

namespace {

constexpr std::uint32_t SEED = 20240517;
constexpr int LOSSY_QUALITY = 90;
constexpr int NOISE = 8; // levels either way, like a phone sensor in fair light

int channel(double value, int noise) {
    return std::clamp(static_cast<int>(value) + noise, 0, 255);
}

} // namespace

bool write_bench_picture(const BenchPicture& picture, const QString& path) {
    const int width = picture.size.width();
    const int height = picture.size.height();
    QImage image(picture.size, picture.transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    std::mt19937 random(SEED);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            // A sky-to-ground gradient with a soft bright patch, the way photos are mostly smooth.
            const double patch = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) * 12.0);
            // One draw serves all three channels, each shifting it by a different amount.
            const std::uint32_t bits = random();
            const auto noise = [bits](int shift) {
                // A remainder by 17 is 0 to 16, so the noise runs from -8 to 8. The cast comes
                // before the subtraction, which would wrap in unsigned arithmetic.
                return static_cast<int>((bits >> shift) % (2 * NOISE + 1)) - NOISE;
            };
            const int red = channel(60 + 120 * v + 70 * patch, noise(0));
            const int green = channel(90 + 80 * u * v + 90 * patch, noise(8));
            const int blue = channel(200 - 140 * v + 40 * patch, noise(16));
            // The subject opaque, fading to clear towards the corners.
            const double edge = std::hypot(u - 0.5, v - 0.5) / std::hypot(0.5, 0.5);
            // Opaque up to half the way to a corner: edge 0.5 gives 255, edge 0.75 gives 127, and
            // the centre's 510 is clamped.
            const int alpha =
                picture.transparent ? std::clamp(int((1.0 - edge) * 2.0 * 255), 0, 255) : 255;
            line[x] = qRgba(red, green, blue, alpha);
        }
    }
    QImageWriter writer(path, picture.format);
    if (QByteArray(picture.format) != "png") {
        writer.setQuality(LOSSY_QUALITY);
    }
    return writer.write(image);
}

} // namespace kestrix
