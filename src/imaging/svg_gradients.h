#pragma once

#include "svg_tree.h"

namespace kestrix {

// Each gradient written whole, as Qt SVG reads one without following its href (Qt inherits only
// stops, only through xlink:href): the attributes and stops it inherits through href written onto
// it, the href taken out; a radial gradient's r given its default, 50 %; in user space, the
// percentages and defaults of its coordinates written as numbers of the viewport. Returns the
// number of stops the gradients then hold.
qint64 write_gradients_whole(SvgTree& tree);

} // namespace kestrix
