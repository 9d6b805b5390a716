/*
 * Walks the tree from the root down, handing each element a State with what its ancestors settled
 * and rewriting its presentation attributes so that plain inheritance gives the right picture. The
 * steps for an element depend on their order: "inherit" is replaced first, then the element's own
 * colour is found, then currentColor and the fill and stroke that may use it. After that the style
 * is normalised and recorded for the children. Fill and stroke opacity take the most care, because
 * a colour's alpha is folded into an opacity that children would otherwise inherit.
 */
#include "svg_inherited.h"

#include "svg_css.h"
#include "svg_style.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrix {

namespace {

// Properties an element does not take from its parent unless told to.
constexpr std::array<QLatin1StringView, 17> NOT_INHERITED{QLatin1StringView("alignment-baseline"),
                                                          QLatin1StringView("baseline-shift"),
                                                          QLatin1StringView("clip"),
                                                          QLatin1StringView("clip-path"),
                                                          QLatin1StringView("display"),
                                                          QLatin1StringView("filter"),
                                                          QLatin1StringView("flood-color"),
                                                          QLatin1StringView("flood-opacity"),
                                                          QLatin1StringView("isolation"),
                                                          QLatin1StringView("lighting-color"),
                                                          QLatin1StringView("mask"),
                                                          QLatin1StringView("mix-blend-mode"),
                                                          QLatin1StringView("opacity"),
                                                          QLatin1StringView("overflow"),
                                                          QLatin1StringView("stop-color"),
                                                          QLatin1StringView("stop-opacity"),
                                                          QLatin1StringView("text-decoration")};

// A name that is not in the list counts as inherited, so a property that should stay with its
// element has to be added there.
bool inherited(const QString& name) {
    return std::find(NOT_INHERITED.begin(), NOT_INHERITED.end(), name) == NOT_INHERITED.end();
}

// What a paint (fill or stroke) comes to: its opacity property, its colour's alpha, and the
// opacity Qt reads for it, which its children inherit.
struct Paint {
    bool current = false; // currentColor, resolved where it is used
    // Kept apart from alpha because a child may replace one and inherit the other. Their product
    // alone could not be split again.
    double property = 1;
    double alpha = 1;
    double written = 1;
};

// Copied for each element and changed only in the copy, so what one element sets reaches its
// descendants but not its siblings.
struct State {
    QColor colour = Qt::black;
    Paint fill;
    Paint stroke;
    QString visibility = QStringLiteral("visible");
    QHash<QString, QString> values; // inherited properties, as the nearest ancestor gives them
    // Needed for "inherit" on properties such as opacity, which do not pass down by themselves.
    QHash<QString, QString> parent; // the parent's own properties
};

// The pointer leads into the list and may no longer hold after an append, so it has to be looked
// up again then.
StyleDeclaration* find(StyleDeclarations& declarations, QStringView name) {
    for (StyleDeclaration& declaration : declarations) {
        if (declaration.name == name) {
            return &declaration;
        }
    }
    return nullptr;
}

bool is_current(const QString& value) {
    return value.trimmed().compare(u"currentColor", Qt::CaseInsensitive) == 0;
}

// Clamped to the range 0 to 1: "50%" gives 0.5, "1.7" gives 1 and "-2" gives 0. Text that is no
// number counts as 1, fully opaque.
double opacity_value(const QString& text) {
    QString number = text.trimmed();
    const bool percent = number.endsWith(u'%');
    if (percent) {
        number.chop(1);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? std::clamp(percent ? value / 100 : value, 0.0, 1.0) : 1;
}

// A paint's colour and opacity for the element, given what it inherits.
Paint resolved_paint(StyleDeclarations& declarations, const QString& name, const Paint& parent,
                     const QColor& colour) {
    const QString opacity_name = name + QStringLiteral("-opacity");
    StyleDeclaration* paint = find(declarations, name);
    StyleDeclaration* opacity = find(declarations, opacity_name);
    // An inherited currentColor is the colour of the element that uses it.
    if (paint == nullptr && parent.current && find(declarations, u"color") != nullptr) {
        // The parent's fill was already written as a fixed colour, which this element would
        // inherit. Under a red parent with fill currentColor, a child with color blue gets a fill
        // of its own here, and it becomes blue below.
        declarations.append({name, QStringLiteral("currentColor")});
        paint = &declarations.back();
        // The append may have moved the list, so the earlier pointer can't be used.
        opacity = find(declarations, opacity_name);
    }
    Paint out = parent;
    if (paint != nullptr) {
        out.current = is_current(paint->value);
        // The colour passed in already counts the element's own color property. A paint that
        // css_colour does not read as a colour keeps its text and has alpha 1.
        const std::optional<QColor> own = out.current ? colour : css_colour(paint->value);
        out.alpha = own ? own->alphaF() : 1;
        // The alpha goes into the opacity below, with what the element inherits.
        if (own) {
            // Going through rgb() drops the alpha and name() writes #rrggbb: a red of alpha 0.5
            // becomes #ff0000, with the 0.5 kept in out.alpha.
            paint->value = QColor(own->rgb()).name();
        }
    }
    out.property = opacity != nullptr ? opacity_value(opacity->value) : parent.property;
    // Worked out from the separate parts, not from the parent's product. If the parent has
    // fill-opacity 0.8 and a fill of alpha 0.5, it writes 0.4. A child with an opaque fill and no
    // opacity gets 0.8 × 1 = 0.8, which differs from 0.4 and is written out.
    const double wanted = out.property * out.alpha;
    out.written = wanted;
    const QString text = QString::number(wanted, 'g', 4);
    // An opacity of its own is written over even if the paint is inherited, as the alpha comes
    // with the paint: fill-opacity 1 on an inherited fill of alpha 0.5 becomes 0.5.
    if (opacity != nullptr) {
        // Without an opacity of its own, the element needs one only where the value it would
        // inherit is wrong.
        opacity->value = text;
    } else if (std::abs(wanted - parent.written) > 1e-6) {
        declarations.append({opacity_name, text});
    }
    return out;
}

class Inheritance {
public:
    explicit Inheritance(SvgTree& tree) : _tree(tree) {}

    void walk(qsizetype index, const State& outer) {
        SvgElement& element = _tree.elements[std::size_t(index)];
        StyleDeclarations declarations;
        for (const SvgAttribute& attribute : std::as_const(element.attributes)) {
            if (is_presentation_attribute(attribute.name)) {
                declarations.append({attribute.name, attribute.value});
            }
        }
        State state = outer;
        // The copy still holds the grandparent's own properties. They must go, or a child's
        // "inherit" could reach past its parent.
        state.parent.clear();
        StyleDeclarations kept;
        for (StyleDeclaration declaration : std::as_const(declarations)) {
            if (declaration.value.trimmed() == u"inherit") {
                // If the parent has no such property the lookup gives a null string and the
                // declaration is dropped below, which leaves the property at its default.
                declaration.value = (inherited(declaration.name) ? outer.values : outer.parent)
                                        .value(declaration.name);
            }
            if (!declaration.value.isNull()) {
                kept.append(declaration);
            }
        }
        declarations = kept;
        // Before the paints, since currentColor on an element means that element's own color. A
        // value that css_colour can't read leaves the inherited colour in force.
        if (const StyleDeclaration* colour = find(declarations, u"color")) {
            if (const std::optional<QColor> own = css_colour(colour->value)) {
                state.colour = *own;
            }
        }
        // The colour with its alpha, which normalise_style moves into the matching opacity.
        for (const char16_t* name : {u"stop-color", u"flood-color", u"lighting-color"}) {
            if (StyleDeclaration* paint = find(declarations, name);
                paint != nullptr && is_current(paint->value)) {
                paint->value = QStringLiteral("rgba(%1,%2,%3,%4)")
                                   .arg(state.colour.red())
                                   .arg(state.colour.green())
                                   .arg(state.colour.blue())
                                   .arg(state.colour.alphaF());
            }
        }
        state.fill = resolved_paint(declarations, QStringLiteral("fill"), outer.fill, state.colour);
        state.stroke =
            resolved_paint(declarations, QStringLiteral("stroke"), outer.stroke, state.colour);
        // After the paints: fill and stroke colours arrive here without alpha, so it isn't
        // multiplied into their opacity twice.
        normalise_style(declarations);
        // An element may show itself inside a hidden group, so its own value wins and is what its
        // children get. Otherwise a value other than visible is repeated on the element.
        if (const StyleDeclaration* visibility = find(declarations, u"visibility")) {
            state.visibility = visibility->value.trimmed();
        } else if (state.visibility != u"visible") {
            declarations.append({QStringLiteral("visibility"), state.visibility});
        }
        // Recorded after the changes above, so a child's "inherit" finds the values as written,
        // with currentColor already a fixed colour. Entries from further ancestors stay in values
        // until a nearer one replaces them.
        for (const StyleDeclaration& declaration : std::as_const(declarations)) {
            state.parent.insert(declaration.name, declaration.value);
            if (inherited(declaration.name)) {
                state.values.insert(declaration.name, declaration.value);
            }
        }
        // Taken out first and then appended from the list, so no property is there twice. Other
        // attributes keep their order and come first.
        element.attributes.removeIf([](const SvgAttribute& attribute) {
            return is_presentation_attribute(attribute.name);
        });
        for (const StyleDeclaration& declaration : std::as_const(declarations)) {
            element.attributes.append({declaration.name, declaration.value});
        }
        // Last, because the children need the finished state.
        for (const qsizetype child : _tree.children(index)) {
            walk(child, state);
        }
    }

private:
    SvgTree& _tree;
};

} // namespace

void write_inherited(SvgTree& tree) {
    if (!tree.elements.empty()) {
        // The root has no parent, so it starts from the initial values in State: black, visible
        // and fully opaque.
        Inheritance(tree).walk(0, State());
    }
}

} // namespace kestrix
