/*
 * Shows one message beside a dot. Every message goes through set, which changes the text and both
 * colours together; the constructor calls it too, so the first text gets the default colour.
 */
#include "status_bar.h"

#include "palette_colors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrix {

StatusBar::StatusBar(QWidget* parent)
    : QFrame(parent), _dot(new QLabel(QStringLiteral("●"), this)),
      _lbl(new QLabel(QStringLiteral("Pronto."), this)) {
    fill_background(this, SURFACE);
    _dot->setFont(ThemeFont{ThemeFont::Family::UI, 12});
    _lbl->setFont(FONT_SMALL);
    _lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 0, 6);
    layout->setSpacing(6);
    layout->addWidget(_dot);
    // The stretch gives the label all the spare width, which keeps the dot at the left.
    layout->addWidget(_lbl, 1);

    set(_lbl->text());
}

void StatusBar::set(const QString& msg, const QColor& color) {
    _lbl->setText(msg);
    set_color(_dot, QPalette::WindowText, color);
    set_color(_lbl, QPalette::WindowText, color);
}

void StatusBar::ok(const QString& msg) {
    set(msg, SUCCESS);
}

void StatusBar::err(const QString& msg) {
    set(msg, DANGER);
}

void StatusBar::info(const QString& msg) {
    set(msg, ACCENT_GLOW);
}

} // namespace kestrix
