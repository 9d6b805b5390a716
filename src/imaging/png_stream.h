#pragma once

#include "picture_stream.h"
#include "reduced_decode.h"

#include <QIODevice>

#include <filesystem>
#include <memory>
#include <optional>

namespace kestrix {

// A PNG decoded row by row (libspng) while it is resampled, when it is worth streaming for what it
// is read for: larger than twice needed on a side, not interlaced (Adam7 gives no row whole before
// the last pass), of a shape LanczosStream takes for needed. Rows come as Qt's PNG reader gives
// them (transparency applied, no gamma). Nothing otherwise, or for a file that is no PNG; the file
// must be whole (picture_is_whole), and path names it in failures, which are thrown as Failure.
std::optional<PictureStream> open_png_stream(std::shared_ptr<QIODevice> file,
                                             const std::filesystem::path& path, NeededSize needed);

// The bytes a stream of the file holds while it decodes, when open_png_stream would give one.
std::optional<qint64> png_stream_bytes(QIODevice& file, NeededSize needed);

} // namespace kestrix
