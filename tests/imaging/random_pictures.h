#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

// Pictures of seeded noise, the hardest case for a filter: every pixel unlike its neighbours.
// Pictures with alpha get fully clear and fully opaque pixels among the partly clear ones.
inline QImage random_picture(QSize size, QImage::Format format, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t bits = random();
            const int choice = static_cast<int>(random() % 4);
            const int alpha = choice == 0 ? 0 : choice == 1 ? 255 : static_cast<int>(bits >> 24);
            const int red = static_cast<int>(bits & 0xff);
            const int green = static_cast<int>((bits >> 8) & 0xff);
            const int blue = static_cast<int>((bits >> 16) & 0xff);
            switch (format) {
            case QImage::Format_ARGB32:
                line[x] = qRgba(red, green, blue, alpha);
                break;
            case QImage::Format_ARGB32_Premultiplied:
                line[x] = qRgba(red % (alpha + 1), green % (alpha + 1), blue % (alpha + 1), alpha);
                break;
            default:
                line[x] = qRgb(red, green, blue);
                break;
            }
        }
    }
    return image;
}

// The largest difference of any channel between two pictures of one size and format.
inline int largest_difference(const QImage& one, const QImage& other) {
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(one.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        for (int x = 0; x < one.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                const int difference = static_cast<int>((a[x] >> shift) & 0xff) -
                                       static_cast<int>((b[x] >> shift) & 0xff);
                largest = std::max(largest, std::abs(difference));
            }
        }
    }
    return largest;
}

// A picture as photos are: smooth light with sensor noise, and a sharp-edged dark disc whose edge
// rings under any filter; opaque, or with a soft clear border.
inline QImage photo_picture(QSize size, bool transparent, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const double radius = 0.3 * std::min(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / size.height();
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width();
            const std::uint32_t bits = random();
            const auto noise = [bits](int shift) { return int((bits >> shift) % 17) - 8; };
            const bool in_disc =
                std::hypot(x - 0.4 * size.width(), y - 0.5 * size.height()) < radius;
            const int base = in_disc ? 30 : 0;
            const auto channel = [](double value) { return std::clamp(int(value), 0, 255); };
            const int red = channel((in_disc ? base : 60 + 150 * v) + noise(0));
            const int green = channel((in_disc ? base : 90 + 120 * u * v) + noise(8));
            const int blue = channel((in_disc ? base + 40 : 200 - 140 * v) + noise(16));
            const double edge = std::max(std::abs(u - 0.5), std::abs(v - 0.5)) * 2.0;
            const int alpha = transparent ? channel((1.0 - edge) * 4.0 * 255) : 255;
            line[x] = qRgba(red, green, blue, alpha);
        }
    }
    return image;
}
