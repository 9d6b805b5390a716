/*
 * Sends message boxes and choosers through one replaceable object: dialogs() hands out the
 * installed replacement or, without one, a SystemDialogs that opens Qt's own dialogs.
 */
#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kestrix {

namespace {

class SystemDialogs final : public Dialogs {
public:
    void show_box(QWidget* parent, BoxKind kind, const QString& title,
                  const QString& text) override {
        switch (kind) {
        case BoxKind::WARNING:
            QMessageBox::warning(parent, title, text);
            break;
        case BoxKind::INFORMATION:
            QMessageBox::information(parent, title, text);
            break;
        case BoxKind::CRITICAL:
            QMessageBox::critical(parent, title, text);
            break;
        }
    }

    QString choose_folder(QWidget* parent, const QString& title) override {
        return QFileDialog::getExistingDirectory(parent, title);
    }

    QString choose_file(QWidget* parent, const QString& title, const QString& filters) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filters);
    }
};

// Not owned: whoever installs a replacement must keep it alive until it is replaced or nullptr is
// set.
Dialogs* replacement_dialogs = nullptr;

} // namespace

Dialogs& dialogs() {
    // Built on the first call, even when a replacement is in use, and kept until the program ends.
    static SystemDialogs system;
    return replacement_dialogs ? *replacement_dialogs : system;
}

void set_dialogs(Dialogs* replacement) {
    replacement_dialogs = replacement;
}

} // namespace kestrix
