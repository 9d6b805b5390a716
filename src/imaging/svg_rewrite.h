#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrix {

// An SVG document written anew for Qt SVG, and what was learnt on the way.
struct SvgRewrite {
    QByteArray xml;
    bool has_text = false;
    // The root's preserveAspectRatio, taken out of the document: the picture applies it itself.
    QString aspect;
    // The element kinds the document uses (references) that the running Qt SVG does not draw,
    // in a fixed order: clipPath, mask, filter, pattern, marker, symbol.
    QStringList left_out;
};

// Elements, attributes and text, entities expanded. Dropped: the DTD, comments, processing
// instructions (an xml-stylesheet one makes Qt read a style sheet file), unresolved entities,
// text outside text and style elements, and references that leave the document; a picture keeps
// only a data: source. Definitions written among the shapes are moved into <defs>; colours,
// opacities and font lists are written as Qt reads them.
// Throws Failure (a reason without the file's name) when the document is no well-formed XML,
// declares entities that expand too far, embeds pictures too large to decode, has references in
// a loop or nested too deep, or holds more elements, text or gradient stops than draw in a few
// seconds.
[[nodiscard]] SvgRewrite rewritten_svg(const QByteArray& source);

} // namespace kestrix
