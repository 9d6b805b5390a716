#include "library_lines.h"

namespace kestrix {

// The C runtime's stderr cannot be replaced here, and Qt's own libpng prints to it.
void keep_library_lines_off_standard_error() {}

} // namespace kestrix
