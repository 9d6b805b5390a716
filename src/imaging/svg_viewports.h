#pragma once

#include "svg_tree.h"

namespace kestrix {

// Each <svg> inside the document becomes a <g> whose transform lays its view box into its viewport
// (x, y, width, height) as preserveAspectRatio says: Qt draws a nested <svg> as a plain group. A
// <use> of one that gives a width or height lays it into that size instead. Where what it holds
// reaches outside its viewport (as Qt SVG measures it) and overflow is not visible, the group (or
// the <use>) is clipped to the viewport by a clipPath of its rectangle, and tree.viewport_clipped
// set. Run after write_lengths, which takes percentages of the viewport each sets up.
void write_nested_viewports(SvgTree& tree);

} // namespace kestrix
