#include "centered_origin.h"

namespace kestrix {

namespace {

// C++ division truncates towards zero; the position needs the floor.
int floor_half(int n) {
    return n >= 0 ? n / 2 : (n - 1) / 2;
}

} // namespace

QPoint centered_origin(QSize screen, QSize window) {
    return {floor_half(screen.width() - window.width()),
            floor_half(screen.height() - window.height())};
}

} // namespace kestrix
