#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace kestrix {

// Gives a widget a solid background of its own instead of showing its parent.
void fill_background(QWidget* widget, const QColor& color);

// Sets one palette role of a widget in every colour group.
void set_color(QWidget* widget, QPalette::ColorRole role, const QColor& color);

} // namespace kestrix
