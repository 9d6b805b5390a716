#pragma once

#include <QtGlobal>

// The ICO format's fixed sizes, which the reader and the writer must agree on.
namespace kestrix::ico_format {

// The reserved word, the type and the count of images.
inline constexpr qint64 DIRECTORY_SIZE = 6;
// One image's record in the directory.
inline constexpr qint64 ENTRY_SIZE = 16;
// A bitmap image's BITMAPINFOHEADER.
inline constexpr qint64 BITMAP_INFO_SIZE = 40;
// The largest side an image may have; the directory writes it as 0.
inline constexpr int LARGEST_SIDE = 256;

} // namespace kestrix::ico_format
