#pragma once

#include "left_out_warning.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QStringList>

#include <memory>

class QIODevice;
class QSvgRenderer;

namespace kestrix {

// The largest SVG read, and the largest its gzip form (SVGZ) may inflate to.
inline constexpr qint64 MAX_SVG_BYTES = qint64(16) << 20;

// True when the file holds an SVG document, plain or gzip-compressed, by its content alone.
// Reads from the device's start; leaves it anywhere.
[[nodiscard]] bool is_vector_file(QIODevice& file);

// An SVG picture kept as the vector it is: each size is drawn from it, never resampled.
// Nothing outside the document is ever read: references to other files, URLs, external entities,
// style sheets and SVGs embedded in data: URIs are left out; raster data: URIs stay.
class VectorPicture final {
public:
    // From the file's whole content, rewritten as rewritten_svg says. Throws Failure with a reason
    // (without the file's name) when the document is too large or rewritten_svg refuses it,
    // declares no size, or holds text while no QGuiApplication exists (Qt would abort on
    // drawing it).
    explicit VectorPicture(QIODevice& file);

    // The size the document declares (its width and height, else its view box).
    QSize size() const { return _size; }

    // What the document uses that the running Qt SVG does not draw (element names), else empty.
    const QStringList& left_out() const { return _left_out; }

    // The document's viewport (its view box laid in as preserveAspectRatio says) stretched to
    // exactly size, on transparency: Format_ARGB32_Premultiplied. Throws std::bad_alloc when the
    // memory cannot be had.
    QImage draw(QSize size) const;

private:
    QByteArray _document;
    std::shared_ptr<QSvgRenderer> _renderer;
    QSize _size;
    QRectF _view;
    QStringList _left_out;
};

} // namespace kestrix
