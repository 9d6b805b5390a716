#pragma once

class QCoreApplication;

namespace kestrix {

// Makes Qt's own texts (a decoder's failure reason, the buttons of choosers and message boxes)
// Brazilian Portuguese like the program's. Where Qt's translations are not installed they stay
// in English.
void use_portuguese_qt_messages(QCoreApplication& app);

// Lets only Qt's failures reach standard error, as printable lines: there it carries the
// program's own reasons for people and scripts, and Qt's notes to developers (a missing
// XDG_RUNTIME_DIR, a quirk of an SVG) would only clutter it.
void keep_qt_notes_quiet();

} // namespace kestrix
