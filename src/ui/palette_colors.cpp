/*
 * Recolours a widget by changing one role in a copy of its palette and setting that back, leaving
 * its other roles alone.
 */
#include "palette_colors.h"

#include <QWidget>

namespace kestrix {

void fill_background(QWidget* widget, const QColor& color) {
    set_color(widget, QPalette::Window, color);
    widget->setAutoFillBackground(true);
}

void set_color(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace kestrix
