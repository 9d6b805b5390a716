#pragma once

#include <QImage>
#include <QString>

namespace kestrix {

// Decodes a picture file the way every part of the program sees it: EXIF orientation applied,
// the largest image of an ICO or ICNS file, the first frame of an animated or multi-page picture.
// Pictures whose RGBA data fits in 1 GiB decode. The result has one of QImage's 32-bit formats
// (RGB32, ARGB32 or ARGB32_Premultiplied), whichever costs no extra conversion.
// Throws FolderError with a readable text when the file cannot be read or decoded.
QImage read_picture(const QString& path);

} // namespace kestrix
