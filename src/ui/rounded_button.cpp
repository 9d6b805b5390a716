#include "rounded_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <utility>

namespace kestrix {

namespace {

// Long enough for the pressed colour to be seen before the action takes over the UI thread.
constexpr std::chrono::milliseconds ACTION_DELAY{80};

// QPainter angles are in 1/16 degree.
constexpr int DEGREES = 16;

} // namespace

RoundedButton::RoundedButton(QWidget* parent, const QString& text, std::function<void()> command,
                             const RoundedButtonOptions& options)
    : QWidget(parent), _bg(options.bg), _hover(options.hover), _fg(options.fg), _text(text),
      _cmd(std::move(command)), _r(options.radius), _btn_w(options.width), _btn_h(options.height),
      _font(options.font), _color(options.bg) {
    setFixedSize(_btn_w, _btn_h);
    // Pointer only: no key may activate it.
    setFocusPolicy(Qt::NoFocus);
}

void RoundedButton::configure(const QString& text) {
    _text = text;
    _draw(_bg);
}

QSize RoundedButton::sizeHint() const {
    return {_btn_w, _btn_h};
}

void RoundedButton::paintEvent(QPaintEvent*) {
    const int r = _r;
    const int w = _btn_w;
    const int h = _btn_h;
    const int d = 2 * r;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(_color);
    painter.setBrush(_color);
    painter.drawPie(QRect(0, 0, d, d), 90 * DEGREES, 90 * DEGREES);
    painter.drawPie(QRect(w - d, 0, d, d), 0 * DEGREES, 90 * DEGREES);
    painter.drawPie(QRect(0, h - d, d, d), 180 * DEGREES, 90 * DEGREES);
    painter.drawPie(QRect(w - d, h - d, d, d), 270 * DEGREES, 90 * DEGREES);
    painter.drawRect(QRect(r, 0, w - d, h));
    painter.drawRect(QRect(0, r, w, h - d));

    // A box twice the button's size around (w div 2, h div 2) centres the label on that point.
    const QPoint centre(w / 2, h / 2);
    // A button that cannot be pressed keeps its shape and dims its label.
    painter.setPen(isEnabled() ? _fg : TEXT_DIM);
    painter.setFont(_font);
    painter.drawText(QRect(centre.x() - w, centre.y() - h, 2 * w, 2 * h), Qt::AlignCenter, _text);
}

// Qt tells a disabled widget of the pointer too; it must not look pressable.
void RoundedButton::enterEvent(QEnterEvent*) {
    if (isEnabled()) {
        _draw(_hover);
    }
}

void RoundedButton::leaveEvent(QEvent*) {
    _draw(_bg);
}

void RoundedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _click();
    }
}

void RoundedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _draw(_hover);
    }
}

void RoundedButton::_draw(const QColor& color) {
    _color = color;
    update();
}

void RoundedButton::_click() {
    _draw(ACCENT_GLOW);
    if (_cmd) {
        QTimer::singleShot(ACTION_DELAY, this, _cmd);
    }
}

} // namespace kestrix
