#include "svg_viewports.h"

#include "svg_lengths.h"

#include <QHash>
#include <QRectF>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <optional>

namespace kestrix {

namespace {

// A nested viewport's clip, to be written where what it holds reaches outside it.
struct Clip {
    qsizetype element = 0; // the group, or a <use> of it that sizes it anew
    qsizetype group = 0;
    QRectF rect;            // the viewport in the element's user space
    QRectF room;            // the viewport in the group's own coordinates
    QTransform placed;      // the group's own coordinates to the space around it
    bool measurable = true; // false: the group has a transform of its own besides
};

// The transform that lays the view box of svg into viewport as preserveAspectRatio says: its own
// coordinates to those around it.
QTransform placement(const SvgElement& svg, const QRectF& viewport) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList box =
        svg.attribute(u"viewBox").trimmed().split(separators, Qt::SkipEmptyParts);
    if (box.size() != 4 || box[2].toDouble() <= 0 || box[3].toDouble() <= 0) {
        return QTransform::fromTranslate(viewport.x(), viewport.y());
    }
    const QRectF view(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
    const QStringList aspect = svg.attribute(u"preserveAspectRatio")
                                   .simplified()
                                   .remove(QStringLiteral("defer "))
                                   .split(u' ');
    const QString align = aspect.value(0).isEmpty() ? QStringLiteral("xMidYMid") : aspect.value(0);
    double sx = viewport.width() / view.width();
    double sy = viewport.height() / view.height();
    double dx = 0;
    double dy = 0;
    if (align != u"none") {
        sx = sy = aspect.value(1) == u"slice" ? std::max(sx, sy) : std::min(sx, sy);
        const auto part = [&align](const char16_t* min, const char16_t* max) {
            return align.contains(QStringView(min))   ? 0.0
                   : align.contains(QStringView(max)) ? 1.0
                                                      : 0.5;
        };
        dx = (viewport.width() - view.width() * sx) * part(u"xMin", u"xMax");
        dy = (viewport.height() - view.height() * sy) * part(u"YMin", u"YMax");
    }
    return {sx, 0, 0, sy, viewport.x() + dx - view.x() * sx, viewport.y() + dy - view.y() * sy};
}

QString written(const QTransform& transform) {
    return QStringLiteral("matrix(%1 0 0 %2 %3 %4)")
        .arg(transform.m11(), 0, 'g', 12)
        .arg(transform.m22(), 0, 'g', 12)
        .arg(transform.dx(), 0, 'g', 12)
        .arg(transform.dy(), 0, 'g', 12);
}

// A size a <use> gives the <svg> it copies; none when absent or auto.
std::optional<double> given(const SvgElement& use, QStringView name, double whole) {
    const QString value = use.attribute(name).trimmed();
    if (value.isEmpty() || value == u"auto") {
        return std::nullopt;
    }
    return length_value(value, whole);
}

// An id no element has, the stem followed by a number counted on from number.
QString fresh_id(const SvgTree& tree, const QString& stem, int& number) {
    QString id;
    do {
        id = stem + QString::number(++number);
    } while (tree.ids.contains(id));
    return id;
}

// The <use> elements that copy each nested <svg>.
QHash<qsizetype, std::vector<qsizetype>> uses_of_svgs(const SvgTree& tree) {
    QHash<qsizetype, std::vector<qsizetype>> uses;
    for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
        const SvgElement& use = tree.elements[std::size_t(index)];
        const QString href = use.attribute(u"href");
        if (use.kind() != u"use" || !href.startsWith(u'#')) {
            continue;
        }
        const qsizetype target = tree.find(href.mid(1));
        if (target > 0 && tree.elements[std::size_t(target)].kind() == u"svg") {
            uses[target].push_back(index);
        }
    }
    return uses;
}

// Lays the nested svg at index into its viewport, and each <use> that sizes it anew into theirs;
// the clips they would need are added to clips.
void place(SvgTree& tree, qsizetype index, const std::vector<qsizetype>& uses,
           std::vector<Clip>& clips) {
    SvgElement& svg = tree.elements[std::size_t(index)];
    const SvgViewport outer = viewport_of(tree, index);
    const auto length = [&svg](QStringView name, const char16_t* initial, double room) {
        const QString value = svg.attribute(name);
        return length_value(value.isNull() ? QString::fromUtf16(initial) : value, room).value_or(0);
    };
    const QRectF viewport(length(u"x", u"0", outer.width), length(u"y", u"0", outer.height),
                          length(u"width", u"100%", outer.width),
                          length(u"height", u"100%", outer.height));
    if (viewport.width() <= 0 || viewport.height() <= 0) {
        // SVG draws nothing of a viewport without area.
        svg.dropped = true;
        return;
    }
    const QTransform placed = placement(svg, viewport);
    const QString overflow = svg.attribute(u"overflow").trimmed();
    const bool clipped = overflow != u"visible" && overflow != u"auto";
    const QString own = svg.attribute(u"transform").trimmed();
    if (clipped) {
        const QRectF room = placed.inverted().mapRect(viewport);
        clips.push_back({index, index, room, room, placed, own.isEmpty()});
    }
    for (const qsizetype at : uses) {
        SvgElement& use = tree.elements[std::size_t(at)];
        const SvgViewport around = viewport_of(tree, at);
        const std::optional<double> width = given(use, u"width", around.width);
        const std::optional<double> height = given(use, u"height", around.height);
        if (!width && !height) {
            continue;
        }
        const QRectF sized_viewport(viewport.topLeft(), QSizeF(width.value_or(viewport.width()),
                                                               height.value_or(viewport.height())));
        if (sized_viewport.isEmpty()) {
            use.dropped = true;
            continue;
        }
        // Qt draws the copy through the group's placement: what follows it turns that into the
        // placement in the size the <use> gives.
        const QTransform sized = placement(svg, sized_viewport);
        const QString transform =
            use.attribute(u"transform") +
            QStringLiteral(" translate(%1 %2) ")
                .arg(length_value(use.attribute(u"x"), around.width).value_or(0))
                .arg(length_value(use.attribute(u"y"), around.height).value_or(0)) +
            written(placed.inverted() * sized);
        for (const char16_t* name : {u"x", u"y", u"width", u"height"}) {
            use.remove(name);
        }
        use.set(QStringLiteral("transform"), transform.trimmed());
        if (clipped) {
            const QRectF room = sized.inverted().mapRect(sized_viewport);
            clips.push_back({at, index, placed.mapRect(room), room, placed, own.isEmpty()});
        }
    }
    for (const char16_t* name :
         {u"x", u"y", u"width", u"height", u"viewBox", u"preserveAspectRatio", u"overflow"}) {
        svg.remove(name);
    }
    svg.set(QStringLiteral("transform"), (own + u' ' + written(placed)).trimmed());
    svg.name = svg.name.left(svg.name.size() - 3) + QStringLiteral("g");
}

// Qt SVG measures a group in some milliseconds: beyond these, every clip is kept.
constexpr std::size_t MAX_MEASURED = 100;

// Leaves in clips only those around something that reaches outside the viewport, as Qt SVG
// measures what each group holds. Text is not measured (Qt lays letters out only in a GUI
// application): its clips stay.
void keep_needed(SvgTree& tree, std::vector<Clip>& clips) {
    if (clips.size() > MAX_MEASURED) {
        return;
    }
    for (const SvgElement& element : tree.elements) {
        if (is_text_span(element.kind())) {
            return;
        }
    }
    QHash<qsizetype, QString> named; // groups given an id to be measured by
    int number = 0;
    for (const Clip& clip : clips) {
        SvgElement& group = tree.elements[std::size_t(clip.group)];
        if (clip.measurable && group.attribute(u"id").isEmpty() && !named.contains(clip.group)) {
            const QString id = fresh_id(tree, QStringLiteral("kestrix-viewport-"), number);
            group.set(QStringLiteral("id"), id);
            tree.ids.insert(id, clip.group);
            named.insert(clip.group, id);
        }
    }
    const QSvgRenderer renderer(written_svg(tree));
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        tree.elements[std::size_t(it.key())].remove(u"id");
        tree.ids.remove(it.value());
    }
    if (!renderer.isValid()) {
        return;
    }
    std::erase_if(clips, [&](const Clip& clip) {
        if (!clip.measurable) {
            return false;
        }
        const QString id = tree.elements[std::size_t(clip.group)].attribute(u"id");
        const QRectF held =
            clip.placed.inverted().mapRect(renderer.boundsOnElement(named.value(clip.group, id)));
        const double slack = 1e-6 * std::max(clip.room.width(), clip.room.height());
        return held.isEmpty() || clip.room.adjusted(-slack, -slack, slack, slack).contains(held);
    });
}

// A clipPath of rect, added to the root, named on the element.
void write_clip(SvgTree& tree, const Clip& clip, int& number) {
    SvgElement& element = tree.elements[std::size_t(clip.element)];
    const QString existing = element.attribute(u"clip-path").trimmed();
    // A clip of its own already: the two are not written as one.
    if (!existing.isEmpty() && existing != u"none") {
        return;
    }
    const QString id = fresh_id(tree, QStringLiteral("kestrix-viewport-clip-"), number);
    element.set(QStringLiteral("clip-path"), QStringLiteral("url(#%1)").arg(id));
    SvgElement& root = tree.elements.front();
    const QString prefix = root.name.left(root.name.size() - root.kind().size());
    const auto at = qsizetype(tree.elements.size());
    root.content.append({QString(), at});
    SvgElement path;
    path.name = prefix + QStringLiteral("clipPath");
    path.attributes = {{QStringLiteral("id"), id}};
    path.parent = 0;
    path.content = {{QString(), at + 1}};
    path.end = at + 2;
    SvgElement rect;
    rect.name = prefix + QStringLiteral("rect");
    rect.attributes = {{QStringLiteral("x"), QString::number(clip.rect.x(), 'g', 12)},
                       {QStringLiteral("y"), QString::number(clip.rect.y(), 'g', 12)},
                       {QStringLiteral("width"), QString::number(clip.rect.width(), 'g', 12)},
                       {QStringLiteral("height"), QString::number(clip.rect.height(), 'g', 12)}};
    rect.parent = at;
    rect.end = at + 2;
    tree.elements.push_back(std::move(path));
    tree.elements.push_back(std::move(rect));
    tree.elements.front().end = at + 2;
    tree.ids.insert(id, at);
}

} // namespace

void write_nested_viewports(SvgTree& tree) {
    const QHash<qsizetype, std::vector<qsizetype>> uses = uses_of_svgs(tree);
    std::vector<Clip> clips;
    // The innermost first: each is laid into the viewport of the <svg> elements still around it.
    for (qsizetype index = qsizetype(tree.elements.size()) - 1; index > 0; --index) {
        const SvgElement& svg = tree.elements[std::size_t(index)];
        if (svg.kind() == u"svg" && svg.parent >= 0) {
            place(tree, index, uses.value(index), clips);
        }
    }
    tree.find_ids();
    if (clips.empty()) {
        return;
    }
    keep_needed(tree, clips);
    int number = 0;
    for (const Clip& clip : clips) {
        write_clip(tree, clip, number);
    }
    tree.viewport_clipped = tree.viewport_clipped || !clips.empty();
}

} // namespace kestrix
