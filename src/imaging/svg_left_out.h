#pragma once

#include "svg_tree.h"

#include <QSet>
#include <QStringList>

namespace kestrix {

// What the document uses (named: the ids its references name) that the running Qt SVG does not
// draw, or draws wrongly, in a fixed order: clipPath, mask, filter, pattern, marker, symbol,
// mix-blend-mode, CSS filter functions, context-fill, stroke-dasharray (dashes past what draws in
// a few seconds, drawn solid), an image's preserveAspectRatio, an embedded SVG picture. Decided by
// the Qt that runs (a Windows build carries a newer one than Debian's), and only where the picture
// changes: a clip path that clips nothing and a filter whose region is empty are not named.
[[nodiscard]] QStringList left_out(const SvgTree& tree, const QSet<QString>& named);

} // namespace kestrix
