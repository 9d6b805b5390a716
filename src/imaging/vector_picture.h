#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;
class QSvgRenderer;

namespace kestrix {

// The largest SVG read, and the largest its gzip form (SVGZ) may inflate to.
inline constexpr qint64 MAX_SVG_BYTES = qint64(16) << 20;

// True when the file holds an SVG document, plain or gzip-compressed, by its content alone.
// Reads from the device's start; leaves it anywhere.
bool is_vector_file(QIODevice& file);

// An SVG picture kept as the vector it is: each size is drawn from it, never resampled.
// Nothing outside the document is ever read: references to other files, URLs, external entities,
// style sheets and SVGs embedded in data: URIs are left out; raster data: URIs stay.
class VectorPicture final {
public:
    // From the file's whole content. Throws Failure with a reason (without the file's name) when
    // the document is too large, is no well-formed SVG, declares entities that expand too far,
    // embeds pictures too large to decode, declares no size, or holds text while no
    // QGuiApplication exists (Qt would abort on drawing it).
    explicit VectorPicture(QIODevice& file);

    // The size the document declares (its width and height, else its view box).
    QSize size() const { return _size; }

    // The whole document stretched to exactly size, aspect ignored, on transparency:
    // Format_ARGB32_Premultiplied. Throws std::bad_alloc when the memory cannot be had.
    QImage draw(QSize size) const;

private:
    QByteArray _document;
    std::shared_ptr<QSvgRenderer> _renderer;
    QSize _size;
};

} // namespace kestrix
