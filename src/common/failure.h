#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrix {

// A failure of any of the program's operations (installing, decoding, converting, writing);
// what() is the text shown to the user, in UTF-8. It lives in the lowest layer so that every
// layer above can throw it.
class Failure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A path as UTF-8 text, for messages, with the system's own separators: Windows users read
// backslashes wherever Qt or they themselves wrote forward ones. Windows keeps paths in UTF-16, so
// this never goes through the ANSI code page.
inline std::string utf8_text(std::filesystem::path path) {
    const std::u8string text = path.make_preferred().u8string();
    return {text.begin(), text.end()};
}

} // namespace kestrix
