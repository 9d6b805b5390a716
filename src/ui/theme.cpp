/*
 * Turns a theme font constant into a QFont. Families are tried in the order listed; the style hint
 * guides Qt's choice when neither is installed.
 */
#include "theme.h"

#include <QStringList>

namespace kestrix {

ThemeFont::operator QFont() const {
    QFont font;
    if (family == Family::MONO) {
        font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace kestrix
