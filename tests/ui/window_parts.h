#pragma once

#include "hinted_entry.h"

#include <QLabel>
#include <QWidget>

// The main window's parts that the tests read, found by their object names.

inline kestrix::HintedEntry* folder_entry(const QWidget& window) {
    return window.findChild<kestrix::HintedEntry*>(QStringLiteral("folder_entry"));
}

inline kestrix::HintedEntry* image_entry(const QWidget& window) {
    return window.findChild<kestrix::HintedEntry*>(QStringLiteral("image_entry"));
}

// The preview: the picture's pixmap, or the placeholder's text.
inline QLabel* preview(const QWidget& window) {
    return window.findChild<QLabel*>(QStringLiteral("preview"));
}
