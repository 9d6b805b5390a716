#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>
#include <QSize>
#include <QString>

namespace kestrix {

// A path field that shows a dim hint while empty. The hint is the field's real text, so an
// untouched field's value is its hint; it goes away when the field takes focus and comes back
// when the field is left empty. With an empty hint it is a plain field.
class HintedEntry final : public QLineEdit {
    Q_OBJECT

public:
    HintedEntry(QWidget* parent, const QString& hint);

    // Puts a real path into the field, in the ordinary text colour.
    void set_path(const QString& path);

    // As tall as its font's line, 8 px above and below it and the ring around all.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int _height() const;
    void _set_text_color(const QColor& color);
    void _show_caret();

    QString _hint;
    // Qt draws the caret in the text colour; the entry draws its own in the accent colour.
    QBasicTimer _blink;
    bool _caret_on = false;
};

} // namespace kestrix
