#include "library_lines.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

namespace kestrix {

namespace {

// libpng's own handler prints "libpng error: " and "libpng warning: " lines; Qt hands libpng no
// handler of its own for errors.
constexpr std::string_view LIBRARY_PREFIX = "libpng ";

// Passes standard error's bytes on to its descriptor a line at a time as they come, but for the
// lines that begin with the prefix. The start of a line is held back only while it could still
// be the prefix.
class LineFilter {
public:
    bool write(std::string_view bytes) {
        std::string out;
        for (const char c : bytes) {
            if (_dropping) {
                _dropping = c != '\n';
                continue;
            }
            if (!_at_line_start) {
                out += c;
                _at_line_start = c == '\n';
                continue;
            }
            _held += c;
            if (LIBRARY_PREFIX.starts_with(_held)) {
                if (_held.size() == LIBRARY_PREFIX.size()) {
                    _dropping = true;
                    _held.clear();
                }
                continue;
            }
            out += _held;
            _held.clear();
            _at_line_start = c == '\n';
        }
        return write_all(out);
    }

private:
    static bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
            if (written < 0 && errno != EINTR) {
                return false;
            }
            bytes.remove_prefix(written < 0 ? 0 : static_cast<std::size_t>(written));
        }
        return true;
    }

    std::string _held;
    bool _at_line_start = true;
    bool _dropping = false;
};

ssize_t write_filtered(void* cookie, const char* data, std::size_t size) {
    return static_cast<LineFilter*>(cookie)->write({data, size}) ? static_cast<ssize_t>(size) : -1;
}

} // namespace

void keep_library_lines_off_standard_error() {
    // The C library's stderr is what libpng prints to; the descriptor stays the same, so a
    // sanitizer's report or a crash's still reaches it directly.
    static LineFilter filter;
    const cookie_io_functions_t functions{nullptr, write_filtered, nullptr, nullptr};
    if (std::FILE* filtered = fopencookie(&filter, "w", functions)) {
        std::setvbuf(filtered, nullptr, _IONBF, 0);
        stderr = filtered;
    }
}

} // namespace kestrix
