#pragma once

#include <algorithm>
#include <string_view>

namespace kestrix {

// Whether a text in any code units equals an ASCII name, letters compared without regard to
// case, as Windows compares the names in desktop.ini and the names of files.
template <typename Char>
bool same_ascii_name(std::basic_string_view<Char> text, std::string_view name) {
    return std::equal(text.begin(), text.end(), name.begin(), name.end(), [](Char unit, char c) {
        const auto lower = [](auto u) { return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : u; };
        return lower(static_cast<char32_t>(unit)) == lower(static_cast<char32_t>(c));
    });
}

} // namespace kestrix
