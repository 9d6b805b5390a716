#pragma once

#include <QString>

class QWidget;

namespace kestrix {

enum class BoxKind { WARNING, INFORMATION, CRITICAL };

// The modal message boxes and choosers the window opens. They go through this seam so that tests
// can drive the window's handlers without modal dialogs: a test installs its own Dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void show_box(QWidget* parent, BoxKind kind, const QString& title,
                          const QString& text) = 0;
    // The chosen folder, or an empty text when the user cancels.
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
    // The chosen file, or an empty text when the user cancels. filters as QFileDialog takes them.
    virtual QString choose_file(QWidget* parent, const QString& title, const QString& filters) = 0;
};

// The dialogs in use: the system's own, unless a test installed others.
Dialogs& dialogs();

// For tests: replaces the system's dialogs; nullptr brings them back.
void set_dialogs(Dialogs* replacement);

} // namespace kestrix
