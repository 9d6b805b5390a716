#pragma once

#include "svg_tree.h"

namespace kestrix {

// Each element's presentation attributes (after cascade_styles) written with what it inherits
// made explicit where Qt SVG would inherit it wrongly: "inherit" replaced by the value its parent
// has; currentColor by the colour, its alpha kept in the paint's opacity; a colour's alpha
// multiplied by the opacity the element inherits (and the plain opacity written again below it);
// a hidden group's visibility written on what it holds, which Qt would show. Then colours,
// opacities and font lists are written as normalise_style says.
void write_inherited(SvgTree& tree);

} // namespace kestrix
