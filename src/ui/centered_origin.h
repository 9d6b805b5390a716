#pragma once

#include <QPoint>
#include <QSize>

namespace kestrix {

// Top-left corner that centres a window on a screen. The halves are floored, and a window larger
// than the screen gets a negative position, which is kept as it is.
QPoint centered_origin(QSize screen, QSize window);

} // namespace kestrix
