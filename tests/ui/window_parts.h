#pragma once

#include "hinted_entry.h"
#include "rounded_button.h"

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

// The buttons are told apart by their words; the nth of those with the same words, from 0.
inline kestrix::RoundedButton* button_with(const QWidget& window, const QString& text,
                                           int nth = 0) {
    for (kestrix::RoundedButton* button : window.findChildren<kestrix::RoundedButton*>()) {
        if (button->text() == text && nth-- == 0) {
            return button;
        }
    }
    return nullptr;
}
