#pragma once

// Qt as kestrix-cli runs it, started once per process by the targets that need it: a graphical
// application on the offscreen platform (an SVG's text is drawn only with one), the program's
// allocation limit for decoding, and Qt's notes to developers kept quiet (a fuzzer makes
// millions of them, each slowing it down).
void start_qt_program();
