#pragma once

#include "theme.h"

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

namespace kestrix {

// The strip at the bottom of the window: one message after a dot of the same colour. A message
// stays until the next one replaces it.
class StatusBar final : public QFrame {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent);

    void set(const QString& msg, const QColor& color = TEXT_DIM);
    void ok(const QString& msg);
    void err(const QString& msg);
    void info(const QString& msg);

private:
    QLabel* _dot;
    QLabel* _lbl;
};

} // namespace kestrix
