#pragma once

#include "reduced_decode.h"

#include <QImage>
#include <QIODevice>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrix {

// Lays something under a row of premultiplied pixels (row y, the picture's width) before it is
// resampled, as the preview lays its board.
using RowLayer = std::function<void(int y, QRgb* row, int width)>;

// A PNG decoded row by row (libspng) while it is resampled, so that the picture is never held:
// for pictures larger than what they are read for, which cannot be decoded smaller.
class PngStream final {
public:
    // A stream of the PNG in file (whole, as picture_is_whole checks) when it is worth streaming
    // for what it is read for: larger than twice needed on a side, not interlaced (Adam7 gives
    // no row whole before the last pass), of a shape LanczosStream takes for needed. Nothing
    // otherwise, or for a file that is no PNG. path names the file in failures.
    static std::optional<PngStream> open(std::shared_ptr<QIODevice> file,
                                         const std::filesystem::path& path, NeededSize needed);

    // The bytes a stream of the file holds while it decodes, when open would give one.
    static std::optional<qint64> held_bytes(QIODevice& file, NeededSize needed);

    QSize size() const { return _size; }

    // The picture resampled to each size, each row through lay first (when given). Rows are
    // decoded on a thread of their own while this one resamples those already decoded, the
    // colours as Qt's PNG reader gives them (transparency applied, no gamma). Throws Failure
    // when the data is corrupt, std::bad_alloc when memory is short.
    std::vector<QImage> resample(const std::vector<QSize>& sizes, const RowLayer& lay = {}) const;

private:
    PngStream(std::shared_ptr<QIODevice> file, std::filesystem::path path, QSize size, bool deep)
        : _file(std::move(file)), _path(std::move(path)), _size(size), _deep(deep) {}

    std::shared_ptr<QIODevice> _file;
    std::filesystem::path _path;
    QSize _size;
    bool _deep; // 16 bits a sample
};

} // namespace kestrix
