#pragma once

class QCoreApplication;

namespace kestrix {

// Makes Qt's own texts (a decoder's failure reason, the buttons of choosers and message boxes)
// Brazilian Portuguese like the program's. Where Qt's translations are not installed they stay
// in English.
void use_portuguese_qt_messages(QCoreApplication& app);

} // namespace kestrix
