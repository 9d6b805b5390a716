/*
 * Builds the small widgets that windows share and finds the program's icon. Each widget is created
 * under the given parent, which deletes it, so callers must not. The header band composes the
 * other helpers, with a layout placing its two labels.
 */
#include "window_pieces.h"

#include "palette_colors.h"
#include "theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace kestrix {

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    fill_background(line, BORDER);
    return line;
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    set_color(result, QPalette::WindowText, color);
    return result;
}

QFrame* header(QWidget* parent, const QString& title, const QFont& title_font, const QString& tag,
               int pad_y) {
    auto* band = new QFrame(parent);
    fill_background(band, SURFACE);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(24, pad_y, 24, pad_y);
    row->addWidget(label(band, title, title_font, TEXT));
    row->addStretch(1);
    QLabel* small = label(band, tag, FONT_SMALL, AMBER);
    // The 6 pixels below lift the tag's text off the bottom edge to which the row aligns it.
    small->setContentsMargins(0, 6, 0, 6);
    row->addWidget(small, 0, Qt::AlignBottom);
    return band;
}

void set_window_icon(QWidget* window) {
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& path :
         {program.filePath(QStringLiteral("folder_icon.ico")),
          program.filePath(QStringLiteral("../share/kestrix/folder_icon.ico"))}) {
        const QIcon icon(path);
        // A QIcon built from the path of a missing file need not be null, so having no sizes is
        // what sends the search to the next path.
        if (!icon.availableSizes().isEmpty()) {
            window->setWindowIcon(icon);
            return;
        }
    }
}

} // namespace kestrix
