#pragma once

#include <QString>

namespace kestrix {

// The installed family the system draws a font name with when that name is an alias of its own
// ("Times", "Helvetica", "Arial" mapped to metric-compatible fonts): fontconfig's match on Linux,
// the registry's font substitutes on Windows. Empty when the system has no mapping of its own
// for the name (it would draw it with its default font).
[[nodiscard]] QString system_font_alias(const QString& family);

} // namespace kestrix
