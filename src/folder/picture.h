#pragma once

#include <QImage>
#include <QString>

namespace kestrix {

// Decodes a picture file the way every part of the program sees it: EXIF orientation applied,
// the largest image of an ICO or ICNS file, the first frame of an animated or multi-page picture.
// Pictures whose RGBA data fits in 1 GiB decode; the first call raises Qt's allocation limit for
// the whole program to match. The result has one of QImage's 32-bit formats (RGB32, ARGB32 or
// ARGB32_Premultiplied): the decoder's own when it is one of them, else RGB32 or premultiplied.
// Throws FolderError with a readable text that names the file when it cannot be read, cannot be
// decoded, is too large, or is a JPEG whose data ends early.
QImage read_picture(const QString& path);

} // namespace kestrix
