#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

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
// resolved), where a graphical application can tell.
void normalise_style(StyleDeclarations& declarations);

// A colour as CSS writes it (a name, #hex, rgb(), rgba(), hsl(), hsla()), its alpha included;
// nothing for anything else (currentColor, a paint server, none).
[[nodiscard]] std::optional<QColor> css_colour(const QString& value);

} // namespace kestrix
