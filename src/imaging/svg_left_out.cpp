/*
 * Collects in a set the names of features that will be missing or wrong in the drawing, then
 * returns them in a fixed order. Three sources feed the set: the elements that references name,
 * the attributes of elements still in the tree, and flags that earlier steps left on the tree.
 * Referenced clip paths and filters are looked into, so that one without effect is not reported.
 * Other referenced kinds depend only on the version of Qt that is running.
 */
#include "svg_left_out.h"

#include "svg_lengths.h"

#include <QVersionNumber>

#include <array>
#include <cmath>
#include <optional>

namespace kestrix {

namespace {

// The filter primitives Qt SVG 6.7 and later draw.
constexpr std::array<QLatin1StringView, 7> DRAWN_PRIMITIVES{
    QLatin1StringView("feMerge"),       QLatin1StringView("feMergeNode"),
    QLatin1StringView("feColorMatrix"), QLatin1StringView("feGaussianBlur"),
    QLatin1StringView("feOffset"),      QLatin1StringView("feComposite"),
    QLatin1StringView("feFlood")};

// The running Qt SVG, not the one this was built against: a Windows build carries its own.
bool draws_extensions() {
    // Worked out at the first call and kept, as the version can't change while the program runs.
    // It is compared by number, so 6.10 counts as newer than 6.7, which a comparison of text would
    // get wrong.
    static const bool newer =
        QVersionNumber::fromString(QString::fromLatin1(qVersion())) >= QVersionNumber(6, 7);
    return newer;
}

// No value comes back both for a missing attribute and for one that can't be read, so callers
// treat the two alike.
std::optional<double> number(const SvgElement& element, QStringView name, double whole) {
    const QString value = element.attribute(name);
    return value.isNull() ? std::nullopt : length_value(value, whole);
}

// A clip path of one plain rectangle covering the whole of what it clips (the bounding box, or
// the viewport in user space) clips nothing.
bool clips_nothing(const SvgTree& tree, qsizetype index) {
    const SvgElement& clip = tree.elements[std::size_t(index)];
    const std::vector<qsizetype> children = tree.children(index);
    // Whatever is not plainly a single untransformed rectangle counts as clipping. A second child
    // is enough for that, whatever its kind.
    if (children.size() != 1 || clip.has(u"transform") || clip.has(u"clip-path")) {
        return false;
    }
    const SvgElement& rect = tree.elements[std::size_t(children.front())];
    if (rect.kind() != u"rect" || rect.has(u"transform") || rect.has(u"clip-path")) {
        return false;
    }
    // Without clipPathUnits the rectangle is in user space, so the viewport is the default and the
    // 1 by 1 box the exception.
    const SvgViewport room = clip.attribute(u"clipPathUnits").trimmed() == u"objectBoundingBox"
                                 ? SvgViewport{1, 1}
                                 : viewport_of(tree, index);
    const double x = number(rect, u"x", room.width).value_or(0);
    const double y = number(rect, u"y", room.height).value_or(0);
    const std::optional<double> width = number(rect, u"width", room.width);
    const std::optional<double> height = number(rect, u"height", room.height);
    // Both edges count, not just the size: in a viewport 200 wide, x -10 with width 210 reaches
    // 200 and covers it, while width 205 stops at 195 and clips. A missing width or height covers
    // nothing.
    return x <= 0 && y <= 0 && width && height && x + *width >= room.width &&
           y + *height >= room.height;
}

// What a filter changes: nothing where its region is empty (the element is then not drawn at
// all, which only a drawing of it would show); what the running Qt cannot draw otherwise.
bool filter_left_out(const SvgTree& tree, qsizetype index) {
    const SvgElement& filter = tree.elements[std::size_t(index)];
    for (const QStringView side : {u"width", u"height"}) {
        // Only the sign matters here, so percentages are measured against 1, whatever the filter's
        // units. A missing size has a default and does not make the region empty.
        if (const std::optional<double> size = number(filter, side, 1); size && *size <= 0) {
            return false;
        }
    }
    // After the test for an empty region, so that such a filter goes unreported on an older Qt
    // too.
    if (!draws_extensions()) {
        return true;
    }
    for (const qsizetype child : tree.children(index)) {
        const QStringView kind = tree.elements[std::size_t(child)].kind();
        // One primitive outside the list is enough to report the whole filter, since its result
        // feeds the picture. Only direct children are looked at.
        if (std::find(DRAWN_PRIMITIVES.begin(), DRAWN_PRIMITIVES.end(), kind) ==
            DRAWN_PRIMITIVES.end()) {
            return true;
        }
    }
    return false;
}

// A picture whose box has another shape than it, laid in by preserveAspectRatio: Qt stretches it.
bool stretched(const SvgElement& image) {
    // With "none" the author of the picture asks for stretching, so Qt's way of drawing it is
    // right.
    if (!image.picture.isValid() || image.attribute(u"preserveAspectRatio").contains(u"none")) {
        return false;
    }
    // Percentages are measured against 0 and so come out as 0. The test below then leaves such an
    // image unjudged.
    const std::optional<double> width = number(image, u"width", 0);
    const std::optional<double> height = number(image, u"height", 0);
    if (!width || !height || *width <= 0 || *height <= 0) {
        return false;
    }
    const double box = *width / *height;
    const double picture = double(image.picture.width()) / image.picture.height();
    // A relative difference of up to 1 % passes, which allows for rounded sizes. A 400 by 300
    // picture in a 134 by 100 box differs by 0.5 % and is not reported, while a square one in a
    // 200 by 100 box differs by 100 % and is.
    return std::abs(box / picture - 1) > 0.01;
}

} // namespace

QStringList left_out(const SvgTree& tree, const QSet<QString>& named) {
    QSet<QString> used;
    for (const QString& id : named) {
        // The index is used without a test, so each id in named must be one that the tree can
        // find.
        const qsizetype index = tree.find(id);
        const QString kind = tree.elements[std::size_t(index)].kind().toString();
        // Kinds other than these two, gradients among them, are added on an older Qt whether or
        // not they matter. The order list below lets through only those worth reporting.
        const bool drawn = kind == u"clipPath" ? clips_nothing(tree, index)
                           : kind == u"filter" ? !filter_left_out(tree, index)
                                               : draws_extensions();
        if (!drawn) {
            used.insert(kind);
        }
    }
    for (qsizetype index = 0; index < qsizetype(tree.elements.size());) {
        const SvgElement& element = tree.elements[std::size_t(index)];
        if (element.dropped) {
            // A dropped element is passed over with all it holds, by going straight to its end.
            // That is why the loop's header has no step of its own.
            index = element.end;
            continue;
        }
        ++index;
        const QString blend = element.attribute(u"mix-blend-mode").trimmed();
        if (!blend.isEmpty() && blend != u"normal") {
            used.insert(QStringLiteral("mix-blend-mode"));
        }
        const QString filter = element.attribute(u"filter").trimmed();
        // A url( reference is left to the loop over named, which looks into the filter itself.
        // What remains is functions such as blur(2px).
        if (!filter.isEmpty() && filter != u"none" && !filter.startsWith(u"url(")) {
            used.insert(QStringLiteral("filter CSS"));
        }
        for (const QStringView paint : {u"fill", u"stroke"}) {
            // Matches context-fill and context-stroke alike, and both are reported under the one
            // name.
            if (element.attribute(paint).trimmed().startsWith(u"context-")) {
                used.insert(QStringLiteral("context-fill"));
            }
        }
        if (element.kind() == u"image" && stretched(element)) {
            used.insert(QStringLiteral("preserveAspectRatio"));
        }
    }
    // No Qt SVG draws a clip path.
    if (tree.viewport_clipped) {
        used.insert(QStringLiteral("clipPath"));
    }
    if (tree.dashes_solid) {
        used.insert(QStringLiteral("stroke-dasharray"));
    }
    if (tree.embedded_svg) {
        used.insert(QStringLiteral("SVG embutido"));
    }
    // Also acts as a filter: a name in the set but not in this list is never returned. A new
    // feature therefore has to be added here as well as to the set.
    static const std::array<QLatin1StringView, 12> order{QLatin1StringView("clipPath"),
                                                         QLatin1StringView("mask"),
                                                         QLatin1StringView("filter"),
                                                         QLatin1StringView("pattern"),
                                                         QLatin1StringView("marker"),
                                                         QLatin1StringView("symbol"),
                                                         QLatin1StringView("mix-blend-mode"),
                                                         QLatin1StringView("filter CSS"),
                                                         QLatin1StringView("context-fill"),
                                                         QLatin1StringView("stroke-dasharray"),
                                                         QLatin1StringView("preserveAspectRatio"),
                                                         QLatin1StringView("SVG embutido")};
    QStringList out;
    for (const QLatin1StringView feature : order) {
        if (used.contains(feature)) {
            out << QString(feature);
        }
    }
    return out;
}

} // namespace kestrix
