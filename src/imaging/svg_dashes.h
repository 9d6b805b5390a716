#pragma once

#include "svg_tree.h"

namespace kestrix {

// About how many dashes drawing the element's stroke once makes: its length (a bound: curves
// measured along their control points, arcs as the whole ellipse) over its dash pattern's, times
// the dashes in a pattern. Zero for anything not a dashed, stroked shape. Stroke, width and
// pattern are the element's own or those it inherits from the elements holding it.
[[nodiscard]] double dashes_drawn(const SvgTree& tree, qsizetype index);

// A dash pattern in error (a negative length, a word) or of no length is written as none: SVG
// draws such a stroke solid, Qt draws nothing of it.
void write_solid_patterns(SvgTree& tree);

} // namespace kestrix
