#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace kestrix {

// Stands in for the progress window until its own lands: the same interface, showing nothing.
class BatchWindow final : public QWidget {
    Q_OBJECT

public:
    explicit BatchWindow(const QString& title, QWidget* parent = nullptr) : QWidget(parent) {
        setWindowTitle(title);
    }

public slots:
    void show_counting(const QString& /*root*/) {}
    void show_found(int /*folders*/) {}
    void show_working(const QString& /*folder*/, int /*done*/) {}
    void show_summary(const QString& /*summary*/, const QStringList& /*failures*/,
                      bool /*stopped*/) {}

signals:
    void cancel_requested();
};

} // namespace kestrix
