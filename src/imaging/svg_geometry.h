#pragma once

#include "svg_tree.h"

namespace kestrix {

// Lengths written as Qt SVG reads them right: percentages of shapes' positions and sizes (rect,
// circle, ellipse, line, image, use) and of stroke-width written as numbers of the viewport they
// are in (widths of its width, heights of its height, the rest of its normalised diagonal); an
// ellipse's missing or auto radius taken from the other.
void write_lengths(SvgTree& tree);

// Each <switch> becomes a group of the one child it draws: the first whose conditions hold
// (requiredExtensions none, systemLanguage one of the user's languages, requiredFeatures taken as
// met, as SVG 2 says). Qt tests requiredFeatures against its own list and draws the fallback.
void resolve_switches(SvgTree& tree);

} // namespace kestrix
