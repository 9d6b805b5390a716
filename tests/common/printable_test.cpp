// Names made safe for a terminal and for a script reading lines, worked out byte by byte from
// UTF-8's definition (RFC 3629).

#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Line feed, tab and carriage return get their short escapes; other refused bytes become \x and
// two lowercase hex digits. A refused character is escaped byte by byte, so U+009B, stored as C2
// 9B, shows as \xc2\x9b.
TEST(Printable, EscapesEveryByteThatIsNoPrintableCharacter) {
    // Some literals are split in two because a hex escape takes in each hex digit that follows:
    // written as one, \x9B and the 2 after it would be read as a single number.
    const struct {
        const char* what;
        // A std::string, so that the NUL row can give its length of 4; from a plain literal the
        // text would end after the a.
        std::string text;
        // Malformed rows follow from the bits: C0 AF would decode to 2F, a slash, ED A0 80 to the
        // surrogate D800, and F4 90 80 80 to 110000, one past the last code point.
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
        {"right-to-left override U+202E showing a name reversed",
         "foto\xE2\x80\xAE"
         "gpj.exe",
         "foto\\xe2\\x80\\xaegpj.exe"},
        {"Arabic letter mark U+061C", "a\xD8\x9C", "a\\xd8\\x9c"},
        {"left-to-right mark U+200E", "\xE2\x80\x8E", "\\xe2\\x80\\x8e"},
        {"right-to-left mark U+200F", "\xE2\x80\x8F", "\\xe2\\x80\\x8f"},
        {"left-to-right embedding U+202A", "\xE2\x80\xAA", "\\xe2\\x80\\xaa"},
        {"pop directional formatting U+202C", "\xE2\x80\xAC", "\\xe2\\x80\\xac"},
        {"left-to-right isolate U+2066", "\xE2\x81\xA6", "\\xe2\\x81\\xa6"},
        {"pop directional isolate U+2069", "\xE2\x81\xA9", "\\xe2\\x81\\xa9"},
        {"neighbours kept: U+200D, U+2065 and U+206A", "\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA"},
        {"Hebrew and Arabic letters kept", "\xD7\x90\xD8\xA8", "\xD7\x90\xD8\xA8"},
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
