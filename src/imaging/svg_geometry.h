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

// Each <svg> inside the document becomes a <g> whose transform lays its view box into its viewport
// (x, y, width, height) as preserveAspectRatio says: Qt draws a nested <svg> as a plain group.
// Run after write_lengths, which takes percentages of the viewport each sets up. Its clip to the
// viewport is not written.
void write_nested_viewports(SvgTree& tree);

} // namespace kestrix
