#pragma once

#include "svg_style.h"
#include "svg_tree.h"

namespace kestrix {

// A style attribute's or rule's declarations in order, "!important" kept on the value; semicolons
// inside quotes or parentheses (a data: URI) do not split.
[[nodiscard]] StyleDeclarations style_declarations(const QString& text);

// Whether an attribute of that name is a presentation attribute: a property Qt SVG reads
// from the attribute as from a style.
[[nodiscard]] bool is_presentation_attribute(QStringView name);

// Style sheets, style attributes and presentation attributes cascaded as CSS says, written as each
// element's presentation attributes (the rest of a style attribute stays in it): Qt applies a
// sheet only to elements after it, lets a presentation attribute beat it, and knows no attribute
// selector and no !important. The <style> elements are then dropped. Selectors: types, *, ids,
// classes, attribute tests ([a], =, ~=, |=, ^=, $=, *=), :first-child, and the four
// combinators; a rule with anything else never matches.
void cascade_styles(SvgTree& tree);

} // namespace kestrix
