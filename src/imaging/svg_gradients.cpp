/*
 * Resolves gradients that take attributes and stops from one another through href, so that a
 * reader which doesn't follow href still sees them whole. The work runs in two passes over a hash
 * keyed by element index. The first only reads the tree and settles what a gradient ends up with,
 * the named one before the one naming it. The second writes the results back, takes the href out
 * and turns percentages into numbers. The passes can't be merged: the first finds its way by the
 * hrefs that the second removes.
 */
#include "svg_gradients.h"

#include "svg_lengths.h"

#include <QHash>

#include <array>

namespace kestrix {

namespace {

// What a gradient takes from the one its href names, when it does not set it itself.
constexpr std::array<QLatin1StringView, 13> INHERITED{QLatin1StringView("gradientUnits"),
                                                      QLatin1StringView("gradientTransform"),
                                                      QLatin1StringView("spreadMethod"),
                                                      QLatin1StringView("x1"),
                                                      QLatin1StringView("y1"),
                                                      QLatin1StringView("x2"),
                                                      QLatin1StringView("y2"),
                                                      QLatin1StringView("cx"),
                                                      QLatin1StringView("cy"),
                                                      QLatin1StringView("r"),
                                                      QLatin1StringView("fx"),
                                                      QLatin1StringView("fy"),
                                                      QLatin1StringView("fr")};

// Whether a gradient of this kind has the attribute: the coordinates are each kind's own.
bool applies(QLatin1StringView name, QStringView kind) {
    // Told by the shape of the name: x1, y1, x2 and y2 have two letters and start with x or y. The
    // other two-letter names (cx, cy, fx, fy, fr) and r are radial. Longer names such as
    // gradientUnits are neither, so both kinds have them.
    const bool linear_coordinate =
        name.size() == 2 && (name.startsWith(u'x') || name.startsWith(u'y'));
    const bool radial_coordinate =
        name == QLatin1StringView("r") || (name.size() == 2 && !linear_coordinate);
    return (!linear_coordinate || kind == u"linearGradient") &&
           (!radial_coordinate || kind == u"radialGradient");
}

bool is_gradient(QStringView kind) {
    return kind == u"linearGradient" || kind == u"radialGradient";
}

struct Resolved {
    QHash<QString, QString> attributes;
    qsizetype stops_from = -1; // the gradient whose stops this one draws
};

bool has_stops(const SvgTree& tree, qsizetype index) {
    for (const qsizetype child : tree.children(index)) {
        if (tree.elements[std::size_t(child)].kind() == u"stop") {
            return true;
        }
    }
    return false;
}

// The gradient an element's href names, or -1.
qsizetype named_gradient(const SvgTree& tree, qsizetype index) {
    // Only a reference within the document counts: "#a" looks up "a". An href without the #, an id
    // not found and an element that is no gradient all give -1, which ends the chain there.
    const QString href = tree.elements[std::size_t(index)].attribute(u"href");
    const qsizetype target = href.startsWith(u'#') ? tree.find(href.mid(1)) : -1;
    return target >= 0 && is_gradient(tree.elements[std::size_t(target)].kind()) ? target : -1;
}

// What the gradient sets itself, before anything is inherited. A coordinate of the other kind is
// left out here, so an x1 written on a radial gradient is not handed on to a linear one that names
// it.
Resolved own(const SvgTree& tree, qsizetype index) {
    const SvgElement& element = tree.elements[std::size_t(index)];
    Resolved resolved;
    for (const QLatin1StringView name : INHERITED) {
        if (const QString value = element.attribute(QString(name));
            !value.isNull() && applies(name, element.kind())) {
            resolved.attributes.insert(QString(name), value);
        }
    }
    resolved.stops_from = has_stops(tree, index) ? index : -1;
    return resolved;
}

// Coordinates as numbers, which is all Qt reads: in user space of the viewport, their defaults
// written too; on the bounding box as fractions. A radial gradient's r is always written, as Qt
// draws none without it.
void write_coordinates(SvgElement& gradient, const SvgViewport& viewport) {
    const bool linear = gradient.kind() == u"linearGradient";
    const bool user_space = gradient.attribute(u"gradientUnits").trimmed() == u"userSpaceOnUse";
    // With a 1 by 1 viewport a percentage becomes a fraction: 50% gives 0.5, for r too, as the
    // diagonal of that square is 1. In user space of a 300 by 400 viewport the diagonal is about
    // 353.55, so a default r comes to about 176.78.
    const SvgViewport room = user_space ? viewport : SvgViewport{1, 1};
    const struct {
        const char16_t* name;
        const char16_t* initial;
        double whole;
    } coordinates[] = {{u"x1", u"0%", room.width},      {u"y1", u"0%", room.height},
                       {u"x2", u"100%", room.width},    {u"y2", u"0%", room.height},
                       {u"cx", u"50%", room.width},     {u"cy", u"50%", room.height},
                       {u"r", u"50%", room.diagonal()}, {u"fx", nullptr, room.width},
                       {u"fy", nullptr, room.height}};
    for (const auto& coordinate : coordinates) {
        const QString name = QString::fromUtf16(coordinate.name);
        // Names ending in 1 or 2 are the linear ones. A gradient skips those of the other kind, so
        // it gains no defaults that mean nothing to it.
        if (linear != (name.endsWith(u'1') || name.endsWith(u'2'))) {
            continue;
        }
        QString value = gradient.attribute(name);
        // A missing fx or fy stays missing in either space, since its default is the centre and
        // not a fixed percentage. On the bounding box, r is the only default written.
        if (value.isNull() && (coordinate.initial == nullptr || (!user_space && name != u"r"))) {
            continue;
        }
        if (value.isNull()) {
            value = QString::fromUtf16(coordinate.initial);
        }
        gradient.set(name, absolute_length(value, coordinate.whole));
    }
}

} // namespace

qint64 write_gradients_whole(SvgTree& tree) {
    QHash<qsizetype, Resolved> resolved;
    const auto count = qsizetype(tree.elements.size());
    for (qsizetype index = 0; index < count; ++index) {
        if (!is_gradient(tree.elements[std::size_t(index)].kind()) || resolved.contains(index)) {
            continue;
        }
        // Down the chain to a gradient already resolved or naming none (the chain has no loop),
        // then back up, each taking what it lacks from the one it names.
        std::vector<qsizetype> chain{index};
        // Stopping at a resolved gradient saves walking a shared chain again. The loop has no
        // cycle check of its own: it relies on hrefs that lead to an end, or the chain would grow
        // without limit.
        for (qsizetype next = named_gradient(tree, index); next >= 0 && !resolved.contains(next);
             next = named_gradient(tree, next)) {
            chain.push_back(next);
        }
        // From the far end back, so that the named gradient is already in the hash when it is
        // looked up below. For a chain of A, B, C the order is C, B, A, and A gets C's values
        // through B.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Resolved mine = own(tree, *it);
            if (const qsizetype named = named_gradient(tree, *it); named >= 0) {
                // A reference into the hash, which an insertion may move. It is last used before
                // this gradient's own insert below.
                const Resolved& theirs = resolved[named];
                for (auto value = theirs.attributes.cbegin(); value != theirs.attributes.cend();
                     ++value) {
                    // Coordinates of the other kind are carried along, not filtered: between two
                    // linear gradients a radial one still passes x1 on. They are filtered when
                    // written to the tree.
                    if (!mine.attributes.contains(value.key())) {
                        mine.attributes.insert(value.key(), value.value());
                    }
                }
                // Stops are taken all or none: a single stop of its own keeps the gradient from
                // inheriting any. The index always leads to a gradient with stops of its own, not
                // to one that borrows them.
                if (mine.stops_from < 0) {
                    mine.stops_from = theirs.stops_from;
                }
            }
            resolved.insert(*it, mine);
        }
    }
    qint64 stops = 0;
    for (auto it = resolved.cbegin(); it != resolved.cend(); ++it) {
        SvgElement& gradient = tree.elements[std::size_t(it.key())];
        gradient.remove(u"href");
        for (const QLatin1StringView name : INHERITED) {
            const QString value = it->attributes.value(QString(name));
            // What the gradient wrote itself stays. The kind is tested again because the inherited
            // values may hold the other kind's coordinates.
            if (!value.isNull() && !gradient.has(QString(name)) && applies(name, gradient.kind())) {
                gradient.set(QString(name), value);
            }
        }
        // Has to follow the loop above, as it reads gradientUnits from the element and that may
        // just have been inherited.
        write_coordinates(gradient, viewport_of(tree, it.key()));
        if (it->stops_from >= 0 && it->stops_from != it.key()) {
            for (const qsizetype stop : tree.children(it->stops_from)) {
                if (tree.elements[std::size_t(stop)].kind() == u"stop") {
                    // The stop's index is added, not a copy, so several gradients may list the
                    // same stop element. The gradient it comes from is not appended to in this
                    // pass, so the hash's arbitrary order does no harm.
                    gradient.content.append({QString(), stop});
                }
            }
        }
        for (const qsizetype child : tree.children(it.key())) {
            // Counted for each gradient that draws it: three stops borrowed by two other gradients
            // count as nine.
            stops += tree.elements[std::size_t(child)].kind() == u"stop";
        }
    }
    return stops;
}

} // namespace kestrix
