/*
 * Reads SVG lengths into user units and finds the viewport that percentages refer to. The caller
 * passes the length that 100 % stands for, such as the viewport's width, height or diagonal.
 * Viewports are worked out from the outermost svg inwards, as an inner one may itself be sized in
 * percentages.
 */
#include "svg_lengths.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace kestrix {

namespace {

// CSS's absolute units, in user units (pixels at 96 per inch).
double unit_size(QStringView unit) {
    // An unknown unit gives 0, which length_value takes as unreadable. That includes em and ex,
    // which depend on a font size not known here.
    static const struct {
        const char16_t* name;
        double size;
    } units[] = {{u"", 1},    {u"px", 1},         {u"pt", 4.0 / 3},   {u"pc", 16},
                 {u"in", 96}, {u"cm", 96 / 2.54}, {u"mm", 9.6 / 2.54}};
    for (const auto& known : units) {
        if (unit == QStringView(known.name)) {
            return known.size;
        }
    }
    return 0;
}

} // namespace

// For a square this is its side; for 300 by 400 it is 500 / √2, about 353.55.
double SvgViewport::diagonal() const {
    return std::hypot(width, height) / std::sqrt(2.0);
}

std::optional<double> length_value(const QString& value, double whole) {
    // The exponent needs digits after its e, so "1e3px" is 1000 pixels while "2em" is read as 2
    // with the unit em. Units must be in lower case.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(%|[a-z]*)\\s*$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const double number = match.captured(1).toDouble();
    if (match.captured(2) == u"%") {
        return number / 100 * whole;
    }
    const double unit = unit_size(match.capturedView(2));
    if (unit == 0) {
        return std::nullopt;
    }
    return number * unit;
}

QString absolute_length(const QString& value, double whole) {
    // Only percentages are rewritten: 12.5% of 640 becomes "80". Other units stay as written, and
    // so does a percentage that can't be read.
    if (!value.trimmed().endsWith(u'%')) {
        return value;
    }
    const std::optional<double> length = length_value(value, whole);
    return length ? QString::number(*length, 'g', 10) : value;
}

SvgViewport own_viewport(const SvgElement& svg, const SvgViewport& outer) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList box =
        svg.attribute(u"viewBox").trimmed().split(separators, Qt::SkipEmptyParts);
    if (box.size() == 4) {
        // The third and fourth numbers are the size: "0 0 300 150" gives 300 by 150. Text that is
        // no number reads as 0, so it falls through to width and height like a size that isn't
        // positive.
        SvgViewport viewport{box[2].toDouble(), box[3].toDouble()};
        if (viewport.width > 0 && viewport.height > 0) {
            return viewport;
        }
    }
    const auto size = [&svg](QStringView name, double whole) {
        const QString value = svg.attribute(name);
        const std::optional<double> length =
            length_value(value.isNull() ? QStringLiteral("100%") : value, whole);
        // A size that can't be read or isn't positive falls back to the outer one, so a positive
        // outer viewport always gives a positive one.
        return length && *length > 0 ? *length : whole;
    };
    return {size(u"width", outer.width), size(u"height", outer.height)};
}

SvgViewport viewport_of(const SvgTree& tree, qsizetype index) {
    std::vector<qsizetype> svgs;
    // Starts at the parent, so an svg element's own lengths are measured in the viewport around it
    // and not in the one it sets up.
    for (qsizetype at = tree.elements[std::size_t(index)].parent; at >= 0;
         at = tree.elements[std::size_t(at)].parent) {
        if (tree.elements[std::size_t(at)].kind() == u"svg") {
            svgs.push_back(at);
        }
    }
    SvgViewport viewport;
    // The list runs from the innermost outwards, so it is read backwards: each svg needs the
    // viewport outside it first.
    for (auto it = svgs.rbegin(); it != svgs.rend(); ++it) {
        viewport = own_viewport(tree.elements[std::size_t(*it)], viewport);
    }
    return viewport;
}

} // namespace kestrix
