#pragma once

#include "reduced_decode.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace kestrix {

// Lays something under a row of premultiplied pixels (row y, the picture's width) before it is
// resampled, as the preview lays its board.
using RowLayer = std::function<void(int y, QRgb* row, int width)>;

// One decoding of a streamed picture: decode runs on a thread of its own while the resampling
// thread takes the rows, top to bottom.
class StreamDecoding {
public:
    virtual ~StreamDecoding() = default;

    // Decodes the whole picture, making its rows available as they come. Throws Failure when the
    // data is corrupt, std::bad_alloc when memory is short; returns early once closed.
    virtual void decode() = 0;

    // Row y, premultiplied and the picture's width, once decoded; null when decoding ended or
    // was closed before it. Each row is asked for once, in order.
    virtual QRgb* row(int y) = 0;

    // Row y is resampled: its memory may be reused.
    virtual void taken(int y) = 0;

    // Decoding is over, or must stop: every wait on either side ends.
    virtual void close() = 0;
};

// A picture decoded row by row while it is resampled, so that it is never held whole in 32 bits:
// for pictures larger than what they are read for, which their decoder cannot make smaller.
class PictureStream final {
public:
    using Start = std::function<std::unique_ptr<StreamDecoding>()>;

    PictureStream(QSize size, Start start) : _size(size), _start(std::move(start)) {}

    QSize size() const { return _size; }

    // The picture resampled to each size, each row through lay first (when given), decoding and
    // resampling on two threads. Throws what the decoding throws.
    std::vector<QImage> resample(const std::vector<QSize>& sizes, const RowLayer& lay = {}) const;

private:
    QSize _size;
    Start _start;
};

// Whether a picture of this size is worth streaming when read for needed: larger than twice
// needed on a side (up to that, decoding it whole costs no more) and of a shape LanczosStream
// takes.
bool worth_streaming(QSize picture, NeededSize needed);

} // namespace kestrix
