#pragma once

#include "svg_tree.h"

#include <QSet>
#include <QString>

namespace kestrix {

// The ids a value names through url(#id).
[[nodiscard]] QStringList url_targets(const QString& value);

// Throws Failure when more than a few seconds' worth of elements are drawn: every element of a
// document is drawn at least once (those in <defs> counted too), copies again.
void check_drawn_elements(qint64 count);

// References that lead back to the element that makes them (a gradient or filter naming itself,
// a clip path or mask clipped or masked by itself, a copy of an ancestor, a loop through several
// elements) are taken out, as renderers treat them as absent: of a loop, only the reference that
// closes it, met second in document order. An href is removed, a paint falls back to its
// fallback or none, a clip path, mask, filter or marker is dropped. Then what drawing
// the rest costs is checked: throws Failure when it holds more elements, text or nesting (through
// references) than draw in a few seconds. Strokes with more dashes, all copies counted, than
// Qt's stroker makes in a few seconds are drawn solid, the strokes that make the most first, and
// tree.dashes_solid set. Returns every id a reference still names.
QSet<QString> break_cycles_and_check_cost(SvgTree& tree);

} // namespace kestrix
