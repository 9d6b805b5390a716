#pragma once

#include <QSize>
#include <QString>

namespace kestrix {

// A large picture the benchmarks convert, generated rather than stored.
struct BenchPicture final {
    const char* name;
    QSize size;
    const char* format;
    bool transparent;
};

// A phone photo as a JPEG and as a (lossy) WebP, and a large PNG with a soft transparent edge
// around its subject.
inline constexpr BenchPicture JPEG_PHOTO{"jpeg_4000x3000", {4000, 3000}, "jpeg", false};
inline constexpr BenchPicture WEBP_PHOTO{"webp_4000x3000", {4000, 3000}, "webp", false};
inline constexpr BenchPicture PNG_PICTURE{"png_6000x4000", {6000, 4000}, "png", true};
// An album cover as rippers and music shops save it.
inline constexpr BenchPicture COVER_JPEG{"jpeg_1200x1200", {1200, 1200}, "jpeg", false};
// A WebP whose decoding costs nothing: what a conversion costs beyond the decoding.
inline constexpr BenchPicture WEBP_SPECK{"webp_16x16", {16, 16}, "webp", false};

// Writes the picture to path: smooth gradients with noise from a fixed seed, so every run
// decodes the same file. Returns false when the file cannot be written.
bool write_bench_picture(const BenchPicture& picture, const QString& path);

// Every picture above, by name.
inline constexpr const BenchPicture* BENCH_PICTURES[] = {&JPEG_PHOTO, &WEBP_PHOTO, &PNG_PICTURE,
                                                         &COVER_JPEG, &WEBP_SPECK};

} // namespace kestrix
