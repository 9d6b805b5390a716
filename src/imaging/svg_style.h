#pragma once

#include <QList>
#include <QString>

namespace kestrix {

// Presentation values written the way Qt SVG reads them. It takes rgba(), hsl(), hsla(),
// #RRGGBBAA, rgb() with an alpha, a percentage of opacity and a lower-case currentcolor for
// opaque black, and a list of fonts for one unknown family.

struct StyleDeclaration {
    QString name;
    QString value;
};
using StyleDeclarations = QList<StyleDeclaration>;

// Rewrites one element's presentation attributes, or one rule's declarations, in place: a colour
// with alpha becomes #RRGGBB, its alpha multiplied into the matching *-opacity; percentages of
// opacity become numbers; a font list becomes the first family the system has (a generic one
// resolved), where a graphical application can tell. True when anything changed.
bool normalise_style(StyleDeclarations& declarations);

// A style attribute's text rewritten the same way; the text itself when nothing needed it.
QString normalised_style_text(const QString& text);

// A style sheet with each rule's declarations rewritten.
QString normalised_style_sheet(const QString& sheet);

} // namespace kestrix
