#include "hinted_entry.h"

#include "palette_colors.h"
#include "theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTimerEvent>

namespace kestrix {

namespace {

// Hides Qt's own caret, which can only take the text colour.
class HiddenCaretStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style for every entry, owned by the application so that it outlives them all.
QStyle* hidden_caret_style() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new HiddenCaretStyle;
        style->setParent(qApp);
    }
    return style;
}

// Room between the text and the focus ring.
constexpr int PAD_X = 6;
constexpr int PAD_Y = 8;
constexpr int RING = 1;

} // namespace

HintedEntry::HintedEntry(QWidget* parent, const QString& hint) : QLineEdit(parent), _hint(hint) {
    setStyle(hidden_caret_style());
    setFrame(false);
    setAcceptDrops(false);
    setFont(FONT_MONO);
    setTextMargins(RING + PAD_X, RING + PAD_Y, RING + PAD_X, RING + PAD_Y);
    fill_background(this, SURFACE2);
    set_color(this, QPalette::Base, SURFACE2);
    connect(this, &QLineEdit::cursorPositionChanged, this, &HintedEntry::_show_caret);

    if (_hint.isEmpty()) {
        _set_text_color(TEXT);
    } else {
        setText(_hint);
        _set_text_color(TEXT_DIM);
    }
}

void HintedEntry::set_path(const QString& path) {
    setText(path);
    _set_text_color(TEXT);
}

QSize HintedEntry::sizeHint() const {
    return {QLineEdit::sizeHint().width(), _height()};
}

QSize HintedEntry::minimumSizeHint() const {
    return {QLineEdit::minimumSizeHint().width(), _height()};
}

void HintedEntry::focusInEvent(QFocusEvent* event) {
    if (!_hint.isEmpty() && text() == _hint) {
        clear();
        _set_text_color(TEXT);
    }
    QLineEdit::focusInEvent(event);
    _show_caret();
}

void HintedEntry::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    _blink.stop();
    update();
    if (!_hint.isEmpty() && text().isEmpty()) {
        setText(_hint);
        _set_text_color(TEXT_DIM);
    }
}

void HintedEntry::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);

    QPainter painter(this);
    painter.setPen(hasFocus() ? ACCENT : BORDER);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    if (hasFocus() && _caret_on) {
        // The cursor rectangle is wider than the caret and centred on its position.
        const QRect around = cursorRect();
        const int width = QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth);
        painter.fillRect(QRect(around.x() + around.width() / 2, around.y(), width, around.height()),
                         ACCENT);
    }
}

void HintedEntry::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _blink.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    _caret_on = !_caret_on;
    update();
}

// The text margins leave exactly the font's line between the paddings, where Qt then draws it.
int HintedEntry::_height() const {
    return fontMetrics().height() + 2 * (PAD_Y + RING);
}

void HintedEntry::_set_text_color(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Disabled, QPalette::Text, TEXT_DIM);
    setPalette(palette);
}

// The caret shows at once after every move, then blinks at the system's rate.
void HintedEntry::_show_caret() {
    _caret_on = true;
    update();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        _blink.start(flash / 2, this);
    }
}

} // namespace kestrix
