/*
 * Rewrites lengths as absolute ones and settles which option of a switch is drawn. write_lengths
 * walks down from element 0 and hands each level the viewport its lengths are measured against,
 * with an svg element giving its children a new one. resolve_switches is a separate pass over the
 * flat element list: it leaves at most one option of a switch undropped and turns the switch into
 * a plain group.
 */
#include "svg_geometry.h"

#include "svg_lengths.h"

#include <QLocale>
#include <QRegularExpression>

namespace kestrix {

namespace {

// The side of the viewport that a relative length refers to. SVG measures lengths that are neither
// horizontal nor vertical, such as a circle's r, against the diagonal.
enum class Axis { WIDTH, HEIGHT, DIAGONAL };

struct LengthAttribute {
    const char16_t* element; // null: on every element
    const char16_t* name;
    Axis axis;
};

// An attribute is rewritten only if it has a row here for its element, so x on a text element
// stays as written. The names must remain null-terminated, since QString::fromUtf16 is given no
// size.
constexpr LengthAttribute LENGTHS[] = {
    {u"rect", u"x", Axis::WIDTH},        {u"rect", u"y", Axis::HEIGHT},
    {u"rect", u"width", Axis::WIDTH},    {u"rect", u"height", Axis::HEIGHT},
    {u"rect", u"rx", Axis::WIDTH},       {u"rect", u"ry", Axis::HEIGHT},
    {u"circle", u"cx", Axis::WIDTH},     {u"circle", u"cy", Axis::HEIGHT},
    {u"circle", u"r", Axis::DIAGONAL},   {u"ellipse", u"cx", Axis::WIDTH},
    {u"ellipse", u"cy", Axis::HEIGHT},   {u"ellipse", u"rx", Axis::WIDTH},
    {u"ellipse", u"ry", Axis::HEIGHT},   {u"line", u"x1", Axis::WIDTH},
    {u"line", u"y1", Axis::HEIGHT},      {u"line", u"x2", Axis::WIDTH},
    {u"line", u"y2", Axis::HEIGHT},      {u"image", u"x", Axis::WIDTH},
    {u"image", u"y", Axis::HEIGHT},      {u"image", u"width", Axis::WIDTH},
    {u"image", u"height", Axis::HEIGHT}, {u"use", u"x", Axis::WIDTH},
    {u"use", u"y", Axis::HEIGHT},        {nullptr, u"stroke-width", Axis::DIAGONAL},
};

double whole(const SvgViewport& viewport, Axis axis) {
    switch (axis) {
    case Axis::WIDTH:
        return viewport.width;
    case Axis::HEIGHT:
        return viewport.height;
    case Axis::DIAGONAL:
        break;
    }
    return viewport.diagonal();
}

// An ellipse radius SVG 2 lets be auto: then the other one.
void complete_ellipse(SvgElement& ellipse) {
    // A missing, blank or auto radius counts as not given. With both given, or neither, the
    // ellipse stays as it is.
    const auto given = [&ellipse](QStringView name) {
        const QString value = ellipse.attribute(name).trimmed();
        return !value.isEmpty() && value != u"auto";
    };
    if (given(u"rx") && !given(u"ry")) {
        ellipse.set(QStringLiteral("ry"), ellipse.attribute(u"rx"));
    } else if (given(u"ry") && !given(u"rx")) {
        ellipse.set(QStringLiteral("rx"), ellipse.attribute(u"ry"));
    }
}

// Handles the element and then its children, depth first. An svg's own attributes go by the outer
// viewport, and only what is inside it sees the new one.
void write_element_lengths(SvgTree& tree, qsizetype index, const SvgViewport& outer) {
    SvgElement& element = tree.elements[std::size_t(index)];
    if (element.kind() == u"ellipse") {
        complete_ellipse(element);
    }
    for (const LengthAttribute& length : LENGTHS) {
        if (length.element != nullptr && element.kind() != QStringView(length.element)) {
            continue;
        }
        const QString name = QString::fromUtf16(length.name);
        if (const QString value = element.attribute(name); !value.isNull()) {
            const QString absolute = absolute_length(value, whole(outer, length.axis));
            // Attributes that are already absolute are left untouched.
            if (absolute != value) {
                element.set(name, absolute);
            }
        }
    }
    const SvgViewport inner = element.kind() == u"svg" ? own_viewport(element, outer) : outer;
    for (const qsizetype child : tree.children(index)) {
        write_element_lengths(tree, child, inner);
    }
}

bool speaks(const QString& languages) {
    // Asked of the system once, at the first call, and kept for the rest of the run.
    static const QStringList user = [] {
        QStringList tags = QLocale::system().uiLanguages();
        // A machine without a language set reads as English.
        tags << QStringLiteral("en");
        return tags;
    }();
    for (QString tag : languages.split(u',', Qt::SkipEmptyParts)) {
        tag = tag.trimmed();
        for (const QString& mine : user) {
            // A tag also covers its regional forms, but not the other way round: "pt" holds for a
            // user with "pt-BR", while "pt-BR" does not hold for one with plain "pt". An empty
            // list holds for nobody.
            if (mine.compare(tag, Qt::CaseInsensitive) == 0 ||
                mine.startsWith(tag + u'-', Qt::CaseInsensitive)) {
                return true;
            }
        }
    }
    return false;
}

// What a switch chooses among; anything else in it (a title, a description) stays as it is.
bool is_option(QStringView kind) {
    static const QStringList drawn{
        QStringLiteral("g"),      QStringLiteral("svg"),      QStringLiteral("use"),
        QStringLiteral("image"),  QStringLiteral("text"),     QStringLiteral("path"),
        QStringLiteral("rect"),   QStringLiteral("circle"),   QStringLiteral("ellipse"),
        QStringLiteral("line"),   QStringLiteral("polyline"), QStringLiteral("polygon"),
        QStringLiteral("switch"), QStringLiteral("a"),        QStringLiteral("foreignObject")};
    return drawn.contains(kind);
}

// An element with neither attribute passes, which is how the fallback of a switch gets chosen.
// Naming any extension at all makes an option fail. requiredFeatures has no say.
bool conditions_hold(const SvgElement& element) {
    if (element.has(u"requiredExtensions") &&
        !element.attribute(u"requiredExtensions").trimmed().isEmpty()) {
        return false;
    }
    return !element.has(u"systemLanguage") || speaks(element.attribute(u"systemLanguage"));
}

} // namespace

void write_lengths(SvgTree& tree) {
    // The walk starts at element 0, so an empty tree must be kept out.
    if (!tree.elements.empty()) {
        write_element_lengths(tree, 0, SvgViewport());
    }
}

void resolve_switches(SvgTree& tree) {
    for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
        SvgElement& element = tree.elements[std::size_t(index)];
        if (element.kind() != u"switch") {
            continue;
        }
        // Takes off the six letters of "switch" and keeps any prefix: "svg:switch" becomes
        // "svg:g".
        element.name = element.name.left(element.name.size() - 6) + QStringLiteral("g");
        bool chosen = false;
        for (const qsizetype child : tree.children(index)) {
            SvgElement& option = tree.elements[std::size_t(child)];
            if (!is_option(option.kind())) {
                continue;
            }
            // The first option that holds wins. If the first of three fails and the other two
            // hold, the marks are dropped, kept, dropped. An option dropped earlier stays dropped
            // and does not use up the choice.
            option.dropped = option.dropped || chosen || !conditions_hold(option);
            chosen = chosen || !option.dropped;
            for (const char16_t* name :
                 {u"requiredFeatures", u"requiredExtensions", u"systemLanguage"}) {
                // With the choice made, the conditions are removed so that a later reader cannot
                // judge the option again and come to another answer.
                option.remove(name);
            }
        }
    }
    tree.find_ids();
}

} // namespace kestrix
