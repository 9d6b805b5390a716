#pragma once

class QByteArray;
class QIODevice;

namespace kestrix {

// Whether a file holds all the data its own headers promise. Decoders fill what is missing with
// black or grey and report success, so a file that ends early is caught here. Each reads the file
// from its start through the device; a device that says too little counts as cut short.

// Whether a picture of the format Qt named ("png", "jpeg", …) is whole, by the check below for
// its format; formats without one count as whole.
[[nodiscard]] bool picture_is_whole(const QByteArray& format, QIODevice& file);

// The chunks lead to the end chunk, each inside the file: libpng would otherwise print its own
// English complaint and Qt decode what came before, after allocating what a chunk's length
// claims (up to 2 GiB).
[[nodiscard]] bool png_reaches_end(QIODevice& file);

// The markers lead to the end-of-image marker; stray bytes between markers are passed over, as
// libjpeg does.
[[nodiscard]] bool jpeg_reaches_end(QIODevice& file);

// The number of scans (start-of-scan markers) a JPEG holds. Each scan of a progressive file is a
// pass over all of its coefficients, so libjpeg's advice for files from outside is to refuse
// those with too many.
[[nodiscard]] int jpeg_scan_count(QIODevice& file);

// The number of colour components of a JPEG's frame (1 grey, 3 colour, 4 CMYK), from its
// header; 0 when no frame header comes before the first scan.
[[nodiscard]] int jpeg_components(QIODevice& file);

// The rows the header declares fit in the file (for RLE, the runs reach the end of the bitmap).
[[nodiscard]] bool bmp_holds_its_pixels(QIODevice& file);

// The first image's data blocks end inside the file.
[[nodiscard]] bool gif_first_frame_whole(QIODevice& file);

} // namespace kestrix
