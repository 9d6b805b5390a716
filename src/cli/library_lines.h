#pragma once

namespace kestrix {

// Keeps the lines that libraries print to standard error on their own, in English, off it: libpng
// prints "libpng error: Read Error" for a picture that ends early, whose failure the program
// gives in its own words. Every other line goes through unchanged. Call once at start-up, before
// any thread is started; where the system offers no way, it does nothing.
void keep_library_lines_off_standard_error();

} // namespace kestrix
