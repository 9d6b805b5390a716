// Names made safe for a terminal and for a script reading lines, worked out byte by byte from
// UTF-8's definition (RFC 3629).

#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesEveryByteThatIsNoPrintableCharacter) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } rows[] = {
        {"plain", "Música/Álbum 1", "Música/Álbum 1"},
        {"four-byte character", "capa \xF0\x9F\x98\x80", "capa \xF0\x9F\x98\x80"},
        {"line feed forging a line", "nl\nErro: falso", "nl\\nErro: falso"},
        {"tab and carriage return", "a\tb\rc", "a\\tb\\rc"},
        {"clear screen", "x\x1b[2Jy", "x\\x1b[2Jy"},
        {"window title", "\x1b]0;t\x07", "\\x1b]0;t\\x07"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 control CSI, U+009B",
         "a\xC2\x9B"
         "2J",
         "a\\xc2\\x9b2J"},
        {"line separator U+2028",
         "a\xE2\x80\xA8"
         "b",
         "a\\xe2\\x80\\xa8b"},
        {"paragraph separator U+2029", "\xE2\x80\xA9", "\\xe2\\x80\\xa9"},
        {"byte that is no UTF-8", "Fotos\xFF", "Fotos\\xff"},
        {"continuation byte alone", "\x80z", "\\x80z"},
        {"sequence cut at the end", "caf\xC3", "caf\\xc3"},
        {"sequence cut by ASCII", "\xE2\x82z", "\\xe2\\x82z"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
#ifdef _WIN32
        // There it is the path separator.
        {"backslash kept", "a\\nb", "a\\nb"},
#else
        {"backslash doubled", "a\\nb", "a\\\\nb"},
#endif
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kestrix::printable(row.text), row.shown) << row.what;
    }
}

} // namespace
