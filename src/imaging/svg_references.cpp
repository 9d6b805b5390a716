#include "svg_references.h"

#include "failure.h"
#include "svg_dashes.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace kestrix {

namespace {

// Documents beyond these take Qt SVG more than a few seconds to draw at the icon's six sizes on
// two cores: elements each cost a paint over the whole picture at worst, a span of text or a
// letter is laid out again at every size.
constexpr qint64 MAX_DRAWN_ELEMENTS = 20000;
constexpr qint64 MAX_TEXT_SPANS = 2000;
constexpr qint64 MAX_TEXT_CHARACTERS = 50000;
// Qt's stroker holds every dash of a stroke at once (about a kilobyte each) and takes some tens
// of microseconds for each at each size: a line of tiny dashes along a long path takes gigabytes.
// Real drawings have some thousands.
constexpr double MAX_DASHES = 100000;

// What drawing an element and everything it holds or copies costs; saturates beyond the limits.
struct Cost {
    qint64 elements = 0;
    qint64 spans = 0;
    qint64 characters = 0;
    int depth = 0;

    void add(const Cost& part) {
        const qint64 cap = qint64(1) << 40;
        elements = std::min(cap, elements + part.elements);
        spans = std::min(cap, spans + part.spans);
        characters = std::min(cap, characters + part.characters);
    }
};

// An edge of the graph of drawing: a child, or an element an attribute names.
struct Edge {
    qsizetype target = 0;
    bool drawn = true; // a child or a copy: drawn again as part of the element
    QString attribute; // the attribute naming it; empty for a child
    QString id;
    bool lost = false; // a reference closing a loop, taken out
};

std::vector<Edge> references_of(const SvgTree& tree, qsizetype index) {
    const SvgElement& element = tree.elements[std::size_t(index)];
    std::vector<Edge> edges;
    const auto add = [&](const QString& attribute, const QString& id, bool drawn) {
        if (const qsizetype target = tree.find(id); target >= 0) {
            edges.push_back({target, drawn, attribute, id});
        }
    };
    for (const SvgAttribute& attribute : element.attributes) {
        const QStringView name =
            QStringView(attribute.name).mid(attribute.name.lastIndexOf(u':') + 1);
        if (name == u"href") {
            // A link leads elsewhere and draws nothing of its target.
            if (element.kind() != u"a" && attribute.value.startsWith(u'#')) {
                add(attribute.name, attribute.value.mid(1), element.kind() == u"use");
            }
            continue;
        }
        for (const QString& id : url_targets(attribute.value)) {
            add(attribute.name, id, false);
        }
    }
    return edges;
}

// A presentation value without its reference to id: a paint falls back to what follows the url()
// or to none, anything else is dropped (a null text).
QString without_reference(QStringView name, const QString& value) {
    if (name != u"fill" && name != u"stroke") {
        return {};
    }
    const QString fallback = value.mid(value.indexOf(u')') + 1).trimmed();
    return fallback.isEmpty() ? QStringLiteral("none") : fallback;
}

void drop_reference(SvgElement& element, const Edge& edge) {
    const QStringView name = QStringView(edge.attribute).mid(edge.attribute.lastIndexOf(u':') + 1);
    if (name == u"href") {
        element.remove(u"href");
        return;
    }
    const auto names = [&edge](const QString& value) {
        return url_targets(value).contains(edge.id);
    };
    if (name != u"style") {
        const QString value = without_reference(name, element.attribute(name));
        if (value.isNull()) {
            element.remove(name);
        } else {
            element.set(name.toString(), value);
        }
        return;
    }
    QStringList kept;
    for (const QString& declaration : element.attribute(u"style").split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0 || !names(declaration)) {
            kept << declaration;
            continue;
        }
        const QString property = declaration.left(colon).trimmed();
        const QString value = without_reference(property, declaration.mid(colon + 1).trimmed());
        if (!value.isNull()) {
            kept << property + u':' + value;
        }
    }
    element.set(QStringLiteral("style"), kept.join(u';'));
}

Cost own_cost(const SvgElement& element) {
    Cost cost;
    cost.elements = 1;
    cost.spans = is_text_span(element.kind()) ? 1 : 0;
    if (element.kind() != u"style") {
        for (const SvgContent& piece : element.content) {
            cost.characters += piece.text.size();
        }
    }
    return cost;
}

void check(const Cost& whole) {
    check_drawn_elements(whole.elements);
    if (whole.spans > MAX_TEXT_SPANS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 trechos de texto a desenhar")
                          .arg(MAX_TEXT_SPANS)
                          .toStdString());
    }
    if (whole.characters > MAX_TEXT_CHARACTERS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 caracteres de texto a desenhar")
                          .arg(MAX_TEXT_CHARACTERS)
                          .toStdString());
    }
}

// The graph's strongly connected components (Tarjan's, without recursion: a chain of references
// may be as long as the document), each numbered, in the order they complete: a component comes
// after every component it reaches.
struct Components {
    std::vector<qsizetype> of;                 // element -> its component
    std::vector<std::vector<qsizetype>> order; // components, as they complete
};

Components components(const std::vector<std::vector<Edge>>& edges) {
    const auto count = qsizetype(edges.size());
    std::vector<qsizetype> number(static_cast<std::size_t>(count), -1);
    std::vector<qsizetype> low(static_cast<std::size_t>(count), 0);
    std::vector<bool> on_stack(static_cast<std::size_t>(count), false);
    std::vector<qsizetype> stack;
    std::vector<std::pair<qsizetype, std::size_t>> calls; // element, next edge
    Components out;
    out.of.assign(std::size_t(count), -1);
    qsizetype next = 0;
    const auto open = [&](qsizetype v) {
        number[std::size_t(v)] = low[std::size_t(v)] = next++;
        stack.push_back(v);
        on_stack[std::size_t(v)] = true;
        calls.emplace_back(v, 0);
    };
    for (qsizetype root = 0; root < count; ++root) {
        if (number[std::size_t(root)] >= 0) {
            continue;
        }
        open(root);
        while (!calls.empty()) {
            const qsizetype u = calls.back().first;
            const std::size_t e = calls.back().second++;
            const auto& out_edges = edges[std::size_t(u)];
            if (e < out_edges.size()) {
                const qsizetype v = out_edges[e].target;
                if (number[std::size_t(v)] < 0) {
                    open(v);
                } else if (on_stack[std::size_t(v)]) {
                    low[std::size_t(u)] = std::min(low[std::size_t(u)], number[std::size_t(v)]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const qsizetype caller = calls.back().first;
                low[std::size_t(caller)] = std::min(low[std::size_t(caller)], low[std::size_t(u)]);
            }
            if (low[std::size_t(u)] != number[std::size_t(u)]) {
                continue;
            }
            std::vector<qsizetype> component;
            qsizetype v = -1;
            do {
                v = stack.back();
                stack.pop_back();
                on_stack[std::size_t(v)] = false;
                out.of[std::size_t(v)] = qsizetype(out.order.size());
                component.push_back(v);
            } while (v != u);
            out.order.push_back(std::move(component));
        }
    }
    return out;
}

// The members of one component in the order a depth-first walk from each in document order
// finishes them, each after what it reaches. Walking with mark, a reference to an element still
// on the walk's path closes a loop and is lost, as a renderer meets it: the second of a→b→a.
// Returns false when a child closes a loop (the walk came into it by a reference from its own
// content): then the walk tells no reference to lose.
bool walk_component(std::vector<std::vector<Edge>>& edges, const Components& parts,
                    std::vector<qsizetype>& members, bool mark) {
    std::sort(members.begin(), members.end());
    const qsizetype component = parts.of[std::size_t(members.front())];
    QHash<qsizetype, bool> on_path;                      // met: whether still on the path
    std::vector<std::pair<qsizetype, std::size_t>> path; // element, next edge
    std::vector<qsizetype> finished;
    bool child_closes = false;
    for (const qsizetype start : members) {
        if (on_path.contains(start)) {
            continue;
        }
        on_path.insert(start, true);
        path.emplace_back(start, 0);
        while (!path.empty()) {
            const auto [at, next] = path.back();
            std::vector<Edge>& out = edges[std::size_t(at)];
            if (next == out.size()) {
                on_path[at] = false;
                finished.push_back(at);
                path.pop_back();
                continue;
            }
            ++path.back().second;
            Edge& edge = out[next];
            if (edge.lost || parts.of[std::size_t(edge.target)] != component) {
                continue;
            }
            if (const auto met = on_path.constFind(edge.target); met != on_path.cend()) {
                if (*met && mark) {
                    child_closes = child_closes || edge.attribute.isEmpty();
                    edge.lost = !edge.attribute.isEmpty();
                }
                continue;
            }
            on_path.insert(edge.target, true);
            path.emplace_back(edge.target, 0);
        }
    }
    members = std::move(finished);
    return !child_closes;
}

// Takes out the references that close loops, as renderers do, leaving every component without
// one, and orders each component's members each after what it reaches.
void settle_loops(std::vector<std::vector<Edge>>& edges, Components& parts) {
    for (std::vector<qsizetype>& members : parts.order) {
        const bool loops =
            members.size() > 1 ||
            std::any_of(edges[std::size_t(members.front())].begin(),
                        edges[std::size_t(members.front())].end(),
                        [&](const Edge& edge) { return edge.target == members.front(); });
        if (!loops) {
            continue;
        }
        if (!walk_component(edges, parts, members, true)) {
            // Every reference within the component is lost: children alone hold no loop.
            for (const qsizetype member : members) {
                for (Edge& edge : edges[std::size_t(member)]) {
                    edge.lost = edge.lost ||
                                (!edge.attribute.isEmpty() && parts.of[std::size_t(edge.target)] ==
                                                                  parts.of[std::size_t(member)]);
                }
            }
        }
        walk_component(edges, parts, members, false);
    }
}

// How many times each element is drawn: once for each time what holds, copies or names it is.
std::vector<double> times_drawn(const SvgTree& tree, const std::vector<std::vector<Edge>>& edges,
                                const Components& parts) {
    std::vector<double> times(tree.elements.size(), 0);
    // Each element before what it reaches.
    for (auto component = parts.order.rbegin(); component != parts.order.rend(); ++component) {
        for (auto member = component->rbegin(); member != component->rend(); ++member) {
            const qsizetype index = *member;
            const SvgElement& element = tree.elements[std::size_t(index)];
            if (element.parent < 0) {
                times[std::size_t(index)] = 1;
            }
            if (element.dropped) {
                continue;
            }
            for (const Edge& edge : edges[std::size_t(index)]) {
                if (!edge.lost) {
                    times[std::size_t(edge.target)] =
                        std::min(1e15, times[std::size_t(edge.target)] + times[std::size_t(index)]);
                }
            }
        }
    }
    return times;
}

// Past MAX_DASHES in the whole document, the strokes that make the most are drawn solid.
void bound_dashes(SvgTree& tree, const std::vector<std::vector<Edge>>& edges,
                  const Components& parts) {
    const std::vector<double> times = times_drawn(tree, edges, parts);
    std::vector<std::pair<double, qsizetype>> strokes;
    double whole = 0;
    for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
        if (times[std::size_t(index)] > 0) {
            if (const double dashes = times[std::size_t(index)] * dashes_drawn(tree, index);
                dashes > 0) {
                strokes.emplace_back(dashes, index);
                whole += dashes;
            }
        }
    }
    std::sort(strokes.begin(), strokes.end(), std::greater<>());
    for (const auto& [dashes, index] : strokes) {
        if (whole <= MAX_DASHES) {
            break;
        }
        tree.elements[std::size_t(index)].set(QStringLiteral("stroke-dasharray"),
                                              QStringLiteral("none"));
        tree.dashes_solid = true;
        whole -= dashes;
    }
}

} // namespace

void check_drawn_elements(qint64 count) {
    if (count > MAX_DRAWN_ELEMENTS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 elementos a desenhar, contadas as "
                                     "cópias")
                          .arg(MAX_DRAWN_ELEMENTS)
                          .toStdString());
    }
}

QStringList url_targets(const QString& value) {
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?#([^)'\"\\s]+)"));
    QStringList ids;
    for (const QRegularExpressionMatch& match : url.globalMatch(value)) {
        ids << match.captured(1);
    }
    return ids;
}

QSet<QString> break_cycles_and_check_cost(SvgTree& tree) {
    const auto count = qsizetype(tree.elements.size());
    std::vector<std::vector<Edge>> edges(static_cast<std::size_t>(count));
    for (qsizetype index = 0; index < count; ++index) {
        for (const qsizetype child : tree.children(index)) {
            edges[std::size_t(index)].push_back({child, true, QString(), QString()});
        }
        for (Edge& edge : references_of(tree, index)) {
            edges[std::size_t(index)].push_back(std::move(edge));
        }
    }
    Components parts = components(edges);
    settle_loops(edges, parts);
    std::vector<Cost> costs(static_cast<std::size_t>(count));
    QSet<QString> named;
    for (const std::vector<qsizetype>& component : parts.order) {
        for (const qsizetype index : component) {
            Cost cost = own_cost(tree.elements[std::size_t(index)]);
            for (const Edge& edge : edges[std::size_t(index)]) {
                const bool child = edge.attribute.isEmpty();
                if (edge.lost) {
                    drop_reference(tree.elements[std::size_t(index)], edge);
                    continue;
                }
                if (!child) {
                    named.insert(edge.id);
                }
                const Cost& part = costs[std::size_t(edge.target)];
                cost.depth = std::max(cost.depth, part.depth);
                if (edge.drawn) {
                    cost.add(part);
                }
            }
            if (++cost.depth > MAX_SVG_DEPTH) {
                throw Failure(QStringLiteral("o SVG aninha elementos e referências em mais de "
                                             "%1 níveis")
                                  .arg(MAX_SVG_DEPTH)
                                  .toStdString());
            }
            costs[std::size_t(index)] = cost;
        }
    }
    Cost whole;
    for (qsizetype root = 0; root < count; root = tree.elements[std::size_t(root)].end) {
        whole.add(costs[std::size_t(root)]);
    }
    check(whole);
    bound_dashes(tree, edges, parts);
    return named;
}

} // namespace kestrix
