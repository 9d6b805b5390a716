#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace kestrix {

// Pieces every window of the program is built from, so that they all look alike.

// A horizontal line of one pixel in the border colour.
QFrame* rule(QWidget* parent);

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QColor& color);

// The band at the top of a window: the title on the left, the small amber tag at the bottom right.
// pad_y: the room above and below the title.
QFrame* header(QWidget* parent, const QString& title, const QFont& title_font, const QString& tag,
               int pad_y);

// The program's icon, which lies beside the program in the build tree and on Windows, in
// share/kestrix when installed on Linux. A missing or unreadable icon leaves the default one,
// without a word.
void set_window_icon(QWidget* window);

} // namespace kestrix
