#pragma once

#include "svg_tree.h"

#include <QString>

#include <optional>

namespace kestrix {

// The room percentages of lengths are taken of: a view box, else the viewport's own size.
struct SvgViewport {
    double width = 100;
    double height = 100;

    // What a length neither horizontal nor vertical is a percentage of.
    [[nodiscard]] double diagonal() const;
};

// The viewport an element at index lays its lengths in: that of the nearest <svg> holding it.
[[nodiscard]] SvgViewport viewport_of(const SvgTree& tree, qsizetype index);

// The viewport an <svg> element sets up for what it holds, within the one it sits in.
[[nodiscard]] SvgViewport own_viewport(const SvgElement& svg, const SvgViewport& outer);

// A length, a percentage of whole written as the number it is; anything else unchanged.
[[nodiscard]] QString absolute_length(const QString& value, double whole);

// A length's number in user units (a percentage taken of whole); empty when it is none.
[[nodiscard]] std::optional<double> length_value(const QString& value, double whole);

} // namespace kestrix
