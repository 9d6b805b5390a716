#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrix {

// Text as it may reach a terminal or a script's line reader: every byte that is not part of a
// printable UTF-8 character becomes an escape, so a name can neither break a line nor send the
// terminal a command. Tab, line feed and carriage return become \t, \n and \r; every other
// control character (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029, the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and every
// byte that is not UTF-8 become \xNN, one per byte; the backslash becomes \\ where it is no path
// separator, so that every escape reads back to one name, as with GNU ls -b.
std::string printable(std::string_view text);

// Writes printable(text) and a line feed to the stream.
void print_line(std::FILE* stream, std::string_view text);

} // namespace kestrix
