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

// The document read as parsed_svg reads it, and written anew as Qt SVG reads it: definitions
// written among the shapes moved into <defs>; styles cascaded into attributes and what elements
// inherit written out (cascade_styles, write_inherited); the reference closing each loop taken
// out; dashes past what draws in a few seconds drawn solid; gradients written whole; nested
// viewports written as groups, clipped where what they hold reaches outside.
// Throws Failure (a reason without the file's name) when parsed_svg refuses the document, when
// references nest too deep, or when it holds more elements, text or gradient stops than draw in
// a few seconds.
[[nodiscard]] SvgRewrite rewritten_svg(const QByteArray& source);

} // namespace kestrix
