#pragma once

class QIODevice;

namespace kestrix {

// Whether a file holds all the data its own headers promise. Decoders fill what is missing with
// black or grey and report success, so a file that ends early is caught here. Each reads the file
// from its start through the device; a device that says too little counts as cut short.

// The markers lead to the end-of-image marker; stray bytes between markers are passed over, as
// libjpeg does.
bool jpeg_reaches_end(QIODevice& file);

// The rows the header declares fit in the file (for RLE, the runs reach the end of the bitmap).
bool bmp_holds_its_pixels(QIODevice& file);

// The first image's data blocks end inside the file.
bool gif_first_frame_whole(QIODevice& file);

// Every chunk up to IEND ends inside the file. libpng allocates what a chunk's length claims, up
// to 2 GiB, before it finds the data missing.
bool png_chunks_inside(QIODevice& file);

} // namespace kestrix
