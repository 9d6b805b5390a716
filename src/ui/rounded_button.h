#pragma once

#include "theme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace kestrix {

// Size, colours, corner radius and font of a RoundedButton; a designated initializer names the
// ones that differ from the defaults.
struct RoundedButtonOptions final {
    int width = 180;
    int height = 44;
    QColor bg = ACCENT;
    QColor hover = ACCENT_DARK;
    QColor fg = TEXT;
    int radius = 12;
    QFont font = FONT_BODY;
};

// A button drawn with rounded corners in three colours (normal, hover, pressed), worked by the
// pointer alone. Its action runs 80 ms after the press so that the pressed colour shows first.
class RoundedButton final : public QWidget {
    Q_OBJECT

public:
    RoundedButton(QWidget* parent, const QString& text, std::function<void()> command = {},
                  const RoundedButtonOptions& options = {});

    // Replaces the label and draws the button in its normal colour, even under the pointer.
    void configure(const QString& text);

    QString text() const { return _text; }
    // The colour the button is drawn in now.
    QColor drawn_color() const { return _color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _draw(const QColor& color);
    void _click();

    QColor _bg;
    QColor _hover;
    QColor _fg;
    QString _text;
    std::function<void()> _cmd;
    int _r;
    int _btn_w;
    int _btn_h;
    QFont _font;
    QColor _color;
};

} // namespace kestrix
