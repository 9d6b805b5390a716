#pragma once

#include <QColor>
#include <QFont>

namespace kestrix {

// The one dark theme of the window, fixed at build time.
inline constexpr QColor BG{0x0b, 0x10, 0x20};
inline constexpr QColor SURFACE{0x12, 0x18, 0x27};
inline constexpr QColor SURFACE2{0x1a, 0x24, 0x36};
inline constexpr QColor ACCENT{0x14, 0xb8, 0xa6};
inline constexpr QColor ACCENT_DARK{0x0f, 0x8f, 0x87};
inline constexpr QColor ACCENT_GLOW{0x22, 0xd3, 0xee};
inline constexpr QColor TEXT{0xf8, 0xfa, 0xfc};
inline constexpr QColor TEXT_DIM{0x94, 0xa3, 0xb8};
inline constexpr QColor SUCCESS{0x4a, 0xde, 0x80};
inline constexpr QColor DANGER{0xf8, 0x71, 0x71};
inline constexpr QColor BORDER{0x2f, 0x3b, 0x52};
inline constexpr QColor AMBER{0xff, 0xb8, 0x4d};

// A font of the theme. It is a plain constant, turned into a QFont only where a widget takes it,
// because a QFont must not be built before the application object exists.
struct ThemeFont final {
    enum class Family { UI, MONO };

    Family family;
    int points;
    bool bold = false;

    // "Segoe UI" or "Consolas", with the DejaVu families as the fallback where Windows' fonts
    // are not installed.
    operator QFont() const;
};

inline constexpr ThemeFont FONT_TITLE{ThemeFont::Family::UI, 22, true};
inline constexpr ThemeFont FONT_BODY{ThemeFont::Family::UI, 11};
inline constexpr ThemeFont FONT_SMALL{ThemeFont::Family::UI, 9};
inline constexpr ThemeFont FONT_MONO{ThemeFont::Family::MONO, 10};

} // namespace kestrix
