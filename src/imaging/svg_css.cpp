/*
 * Works out the CSS of an SVG tree and writes the winning values back onto its elements as
 * attributes. cascade_styles gathers the rules of the style elements, each selector cut into
 * compounds with its specificity, and indexes them by what their last compound asks for. For each
 * element the index then proposes rules, Matcher checks them from right to left, and the
 * declarations that hold are ranked together with the element's own attributes and style text.
 * write_cascaded sorts that list and lets stronger entries overwrite weaker ones. One order
 * counter runs through all the sheets, so source order holds between them too.
 */
#include "svg_css.h"

#include "failure.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <tuple>

namespace kestrix {

namespace {

// Selectors tried against elements, at most: a few seconds' work.
constexpr qint64 MAX_RULES_TRIED = 1000000;

// Properties that SVG also takes as attributes.
constexpr std::array<QLatin1StringView, 58> PRESENTATION{
    QLatin1StringView("alignment-baseline"),
    QLatin1StringView("baseline-shift"),
    QLatin1StringView("clip"),
    QLatin1StringView("clip-path"),
    QLatin1StringView("clip-rule"),
    QLatin1StringView("color"),
    QLatin1StringView("color-interpolation"),
    QLatin1StringView("color-interpolation-filters"),
    QLatin1StringView("color-rendering"),
    QLatin1StringView("cursor"),
    QLatin1StringView("direction"),
    QLatin1StringView("display"),
    QLatin1StringView("dominant-baseline"),
    QLatin1StringView("fill"),
    QLatin1StringView("fill-opacity"),
    QLatin1StringView("fill-rule"),
    QLatin1StringView("filter"),
    QLatin1StringView("flood-color"),
    QLatin1StringView("flood-opacity"),
    QLatin1StringView("font-family"),
    QLatin1StringView("font-size"),
    QLatin1StringView("font-size-adjust"),
    QLatin1StringView("font-stretch"),
    QLatin1StringView("font-style"),
    QLatin1StringView("font-variant"),
    QLatin1StringView("font-weight"),
    QLatin1StringView("image-rendering"),
    QLatin1StringView("isolation"),
    QLatin1StringView("letter-spacing"),
    QLatin1StringView("lighting-color"),
    QLatin1StringView("marker"),
    QLatin1StringView("marker-end"),
    QLatin1StringView("marker-mid"),
    QLatin1StringView("marker-start"),
    QLatin1StringView("mask"),
    QLatin1StringView("mix-blend-mode"),
    QLatin1StringView("opacity"),
    QLatin1StringView("overflow"),
    QLatin1StringView("paint-order"),
    QLatin1StringView("pointer-events"),
    QLatin1StringView("shape-rendering"),
    QLatin1StringView("solid-color"),
    QLatin1StringView("solid-opacity"),
    QLatin1StringView("stop-color"),
    QLatin1StringView("stop-opacity"),
    QLatin1StringView("stroke"),
    QLatin1StringView("stroke-dasharray"),
    QLatin1StringView("stroke-dashoffset"),
    QLatin1StringView("stroke-linecap"),
    QLatin1StringView("stroke-linejoin"),
    QLatin1StringView("stroke-miterlimit"),
    QLatin1StringView("stroke-opacity"),
    QLatin1StringView("stroke-width"),
    QLatin1StringView("text-anchor"),
    QLatin1StringView("text-decoration"),
    QLatin1StringView("vector-effect"),
    QLatin1StringView("visibility"),
    QLatin1StringView("word-spacing")};

// A test in brackets: [href^="#a"] is held as href, ^= and #a. When the operation is empty the
// value is empty too.
struct AttributeTest {
    QString name;
    QString operation; // empty: present
    QString value;
};

// One compound selector, and how it stands to the one before it.
struct Compound {
    // Belongs to the right-hand side: in "g > path" the > is held by path, and says where the
    // element for g must stand.
    QChar combinator; // ' ', '>', '+', '~'; null for the first
    QString type;     // empty: any
    QStringList ids;
    QStringList classes;
    QList<AttributeTest> attributes;
    bool first_child = false;
};

// The compounds stand in written order, the last being the one the element itself must match. The
// tuple counts ids, then classes with attribute tests and :first-child, then types. Tuples compare
// from the left, so one id outweighs any number of classes.
struct Selector {
    QList<Compound> compounds;
    std::tuple<int, int, int> specificity;
};

// Holds a single selector: "a, b { … }" becomes two rules with the same declarations and
// consecutive orders.
struct Rule {
    Selector selector;
    StyleDeclarations declarations;
    int order = 0;
};

// Tells whether the value ends in the mark and, if so, cuts it off in place: "red !important"
// becomes "red". Pass a copy of a rule's declaration, because the rule is used again for other
// elements, which must still find the mark.
bool important(QString& value) {
    static const QRegularExpression mark(QStringLiteral("!\\s*important\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = mark.match(value);
    if (!match.hasMatch()) {
        return false;
    }
    value = value.left(match.capturedStart()).trimmed();
    return true;
}

// Reads the name at the position and moves the position past it. Where no name starts, it returns
// an empty string and does not move, which parsed_selector takes as a sign of something it cannot
// read. A backslash is no name character, so outside brackets an escape makes the whole selector
// unread.
QString identifier(const QString& text, qsizetype& at) {
    const qsizetype start = at;
    while (at < text.size() && (text[at].isLetterOrNumber() || text[at] == u'-' ||
                                text[at] == u'_' || text[at].unicode() > 127)) {
        ++at;
    }
    return text.mid(start, at - start);
}

// A selector, or nothing when it holds what is not read here (it then never matches).
std::optional<Selector> parsed_selector(const QString& text) {
    Selector selector;
    Compound compound;
    bool empty = true;
    QChar combinator;
    // The check matters at the end of the text, where nothing may have been read since the last
    // separator. An empty compound stored there would match any element.
    const auto finish = [&] {
        if (!empty) {
            selector.compounds.append(compound);
        }
        compound = Compound();
        empty = true;
    };
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text[at];
        // Spaces around a sign must not hide it. In "a > b" the first space stores a and notes a
        // descendant, the > replaces that note, and the second space changes nothing because no
        // compound has begun.
        if (c.isSpace() || c == u'>' || c == u'+' || c == u'~') {
            if (!empty) {
                finish();
                combinator = u' ';
            }
            if (!c.isSpace()) {
                combinator = c;
            }
            ++at;
            continue;
        }
        // The combinator is fixed only when the next compound begins, since a space may still be
        // followed by a sign.
        if (empty) {
            compound.combinator = selector.compounds.isEmpty() ? QChar() : combinator;
            empty = false;
        }
        if (c == u'*') {
            ++at;
        } else if (c == u'#' || c == u'.') {
            ++at;
            const QString name = identifier(text, at);
            if (name.isEmpty()) {
                return std::nullopt;
            }
            (c == u'#' ? compound.ids : compound.classes) << name;
        } else if (c == u'[') {
            const qsizetype close = text.indexOf(u']', at);
            static const QRegularExpression test(
                QStringLiteral("^\\s*([\\w:-]+)\\s*(?:([~|^$*]?=)\\s*(?:\"([^\"]*)\"|'([^']*)'|([^"
                               "\\s\\]]+)))?\\s*$"));
            const QRegularExpressionMatch match =
                close < 0 ? QRegularExpressionMatch()
                          : test.match(text.mid(at + 1, close - at - 1));
            if (!match.hasMatch()) {
                return std::nullopt;
            }
            // At most one of the three groups (double quotes, single quotes, bare) has matched and
            // the others are empty, so joining them gives the value however it was quoted.
            compound.attributes.append({match.captured(1), match.captured(2),
                                        match.captured(3) + match.captured(4) + match.captured(5)});
            at = close + 1;
        } else if (c == u':') {
            ++at;
            // The name must be exactly this one: ":hover" fails by its name, and "::before"
            // because its second colon starts no name.
            if (identifier(text, at).toLower() != u"first-child") {
                return std::nullopt;
            }
            compound.first_child = true;
        } else {
            // What starts no other part is tried as a type. Giving up on an empty name also keeps
            // the loop from standing still on a character that nothing consumes.
            compound.type = identifier(text, at);
            if (compound.type.isEmpty()) {
                return std::nullopt;
            }
        }
    }
    finish();
    // Happens for an empty text, as between the commas of "a,,b".
    if (selector.compounds.isEmpty()) {
        return std::nullopt;
    }
    // "g#a.b[c] > path:first-child" counts as (1, 3, 2): one id, then a class, an attribute test
    // and a :first-child, then two types. A * leaves the type empty and adds nothing.
    auto& [ids, others, types] = selector.specificity;
    for (const Compound& part : std::as_const(selector.compounds)) {
        ids += int(part.ids.size());
        others += int(part.classes.size() + part.attributes.size()) + (part.first_child ? 1 : 0);
        types += part.type.isEmpty() ? 0 : 1;
    }
    return selector;
}

// The sheet without comments, at-rules (@import, @media, …) left out.
QList<Rule> parsed_sheet(QString sheet, int& order) {
    static const QRegularExpression comment(QStringLiteral("/\\*.*?(\\*/|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Comments must go first, or a brace or semicolon inside one would be taken for the end of a
    // block or statement. An unclosed comment reaches to the end of the sheet.
    sheet.remove(comment);
    QList<Rule> rules;
    qsizetype at = 0;
    while (at < sheet.size()) {
        const qsizetype open = sheet.indexOf(u'{', at);
        const qsizetype semicolon = sheet.indexOf(u';', at);
        const QString prelude = sheet.mid(at, (open < 0 ? sheet.size() : open) - at).trimmed();
        // An at-rule whose semicolon comes before any brace has no block, as with @import, and
        // only that statement is passed over. Read on to the next brace, it would swallow the rule
        // after it.
        if (prelude.startsWith(u'@') && semicolon >= 0 && (open < 0 || semicolon < open)) {
            at = semicolon + 1;
            continue;
        }
        if (open < 0) {
            break;
        }
        // The block's end, nested blocks (an at-rule's) included.
        qsizetype close = open + 1;
        for (int depth = 1; close < sheet.size() && depth > 0; ++close) {
            depth += sheet[close] == u'{' ? 1 : sheet[close] == u'}' ? -1 : 0;
        }
        // close stands one past the closing brace, so two characters are taken off for the braces.
        // For "a{b}" open is 1 and close is 4, which leaves 4 - 1 - 2 = 1 character, the b.
        const QString block = sheet.mid(open + 1, close - open - 2);
        at = close;
        // at already stands behind the whole block, so rules nested in an @media are skipped with
        // it and not read as if they applied everywhere.
        if (prelude.startsWith(u'@')) {
            continue;
        }
        const StyleDeclarations declarations = style_declarations(block);
        for (const QString& text : prelude.split(u',')) {
            // A selector that is not read loses only itself: "a, b:hover" still gives a rule for
            // a. The order advances for kept rules alone and is shared with the caller, so the
            // next sheet goes on counting and wins ties.
            if (const std::optional<Selector> selector = parsed_selector(text.trimmed())) {
                rules.append({*selector, declarations, order++});
            }
        }
    }
    return rules;
}

// Tells whether a selector matches an element of one tree. Previous siblings and class lists are
// worked out once in the constructor, because the sibling combinators, :first-child and class
// tests ask for them again and again. It keeps a reference and tables indexed like the tree's
// elements, so the tree must outlive it and must not gain, lose or reorder elements meanwhile.
class Matcher {
public:
    explicit Matcher(const SvgTree& tree)
        : _tree(tree), _previous(tree.elements.size(), -1), _classes(tree.elements.size()) {
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
            _classes[std::size_t(index)] =
                tree.elements[std::size_t(index)].attribute(u"class").split(spaces,
                                                                            Qt::SkipEmptyParts);
            // For children 3, 5 and 8 the entries become -1, 3 and 5. An element that is nobody's
            // child keeps the -1 it was given at the start.
            qsizetype previous = -1;
            for (const qsizetype child : tree.children(index)) {
                _previous[std::size_t(child)] = previous;
                previous = child;
            }
        }
    }

    // Starts from the last compound and works towards the first. The selector needs at least one
    // compound, which parsed_selector guarantees.
    bool matches(const Selector& selector, qsizetype index) const {
        return _matches(selector.compounds, selector.compounds.size() - 1, index);
    }

private:
    // Matches the compounds up to last, with the last one on this element, and hands the rest to a
    // related element. The descendant and ~ cases try the next ancestor or sibling when the rest
    // fails from a nearer one, so "a > b c" is found even if the closest b around c has no a as
    // its parent.
    bool _matches(const QList<Compound>& compounds, qsizetype last, qsizetype index) const {
        const Compound& compound = compounds[last];
        if (!_matches_compound(compound, index)) {
            return false;
        }
        if (last == 0) {
            return true;
        }
        const SvgElement& element = _tree.elements[std::size_t(index)];
        switch (compound.combinator.unicode()) {
        case u'>':
            return element.parent >= 0 && _matches(compounds, last - 1, element.parent);
        case u'+':
            return _previous[std::size_t(index)] >= 0 &&
                   _matches(compounds, last - 1, _previous[std::size_t(index)]);
        case u'~':
            for (qsizetype at = _previous[std::size_t(index)]; at >= 0;
                 at = _previous[std::size_t(at)]) {
                if (_matches(compounds, last - 1, at)) {
                    return true;
                }
            }
            return false;
        // This is the descendant space. A null combinator does not get here: only the first
        // compound has one, and for that the method has already returned.
        default:
            for (qsizetype at = element.parent; at >= 0;
                 at = _tree.elements[std::size_t(at)].parent) {
                if (_matches(compounds, last - 1, at)) {
                    return true;
                }
            }
            return false;
        }
    }

    bool _matches_compound(const Compound& compound, qsizetype index) const {
        const SvgElement& element = _tree.elements[std::size_t(index)];
        if (!compound.type.isEmpty() && compound.type != element.kind()) {
            return false;
        }
        // Having no element before it is what makes an element a first child, so the root passes
        // as well.
        if (compound.first_child && _previous[std::size_t(index)] >= 0) {
            return false;
        }
        for (const QString& id : compound.ids) {
            if (element.attribute(u"id") != id) {
                return false;
            }
        }
        for (const QString& name : compound.classes) {
            if (!_classes[std::size_t(index)].contains(name)) {
                return false;
            }
        }
        for (const AttributeTest& test : compound.attributes) {
            const QString value = element.attribute(test.name);
            // The null check separates a missing attribute from an empty one: [a] has to match
            // a="" but not an element without a.
            if (value.isNull() || !_passes(test, value)) {
                return false;
            }
        }
        return true;
    }

    static bool _passes(const AttributeTest& test, const QString& value) {
        if (test.operation.isEmpty()) {
            return true;
        }
        if (test.operation == u"=") {
            return value == test.value;
        }
        if (test.operation == u"~=") {
            static const QRegularExpression spaces(QStringLiteral("\\s+"));
            return value.split(spaces).contains(test.value);
        }
        // [lang|=en] takes "en" and "en-US" but not "english".
        if (test.operation == u"|=") {
            return value == test.value || value.startsWith(test.value + u'-');
        }
        // An empty text is a prefix, a suffix and a part of every string, so ^=, $= and *= would
        // match any value without this. CSS has them match nothing.
        if (test.value.isEmpty()) {
            return false;
        }
        if (test.operation == u"^=") {
            return value.startsWith(test.value);
        }
        if (test.operation == u"$=") {
            return value.endsWith(test.value);
        }
        // Only *= is left, as the pattern in parsed_selector lets no other sign through.
        return value.contains(test.value);
    }

    const SvgTree& _tree;
    std::vector<qsizetype> _previous; // the element sibling before each, or -1
    std::vector<QStringList> _classes;
};

// Picks one thing an element must have for the compound to match: "path.a#b" is filed under #b,
// "path.a" under .a, and a compound of attribute tests alone under *. The keys must be spelt the
// way candidates spells them, or the rule is never tried.
QString rule_key(const Compound& compound) {
    if (!compound.ids.isEmpty()) {
        return u'#' + compound.ids.front();
    }
    if (!compound.classes.isEmpty()) {
        return u'.' + compound.classes.front();
    }
    return compound.type.isEmpty() ? QStringLiteral("*") : compound.type;
}

// The rules that may match an element, in the sheet's order.
std::vector<qsizetype> candidates(const QHash<QString, QList<qsizetype>>& filed,
                                  const SvgElement& element) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList keys{QStringLiteral("*"), element.kind().toString()};
    if (const QString id = element.attribute(u"id"); !id.isEmpty()) {
        keys << u'#' + id;
    }
    for (const QString& name : element.attribute(u"class").split(spaces, Qt::SkipEmptyParts)) {
        keys << u'.' + name;
    }
    // With class="a a" the rules filed under .a would otherwise be listed twice.
    keys.removeDuplicates();
    std::vector<qsizetype> out;
    for (const QString& key : std::as_const(keys)) {
        const QList<qsizetype> rules = filed.value(key);
        out.insert(out.end(), rules.begin(), rules.end());
    }
    // The lists come one key after another, so the indices are mixed until sorted. Each rule is
    // filed under a single key, so none appears twice.
    std::sort(out.begin(), out.end());
    return out;
}

// A declaration with where it comes from, in the order the cascade ranks them.
struct Ranked {
    // Counts from 0 to 4 in this order and is compared before specificity: an important sheet
    // declaration (3) beats a plain one in the style attribute (2) however weak its selector is.
    int origin = 0; // presentation, sheet, style attribute, sheet !important, style !important
    std::tuple<int, int, int> specificity;
    // A rule's order for sheet declarations, a running position for the element's own. The two are
    // not compared with each other, because their origins differ.
    int order = 0;
    StyleDeclaration declaration;
};

// Sorts from weakest to strongest and lets each declaration overwrite an earlier one of the same
// name. With fill red as an attribute (0), green from a sheet (1) and blue in the style attribute
// (2), the element ends up with fill="blue" alone.
void write_cascaded(SvgElement& element, std::vector<Ranked>& ranked) {
    // Two declarations of one rule tie on all three keys. The stable sort keeps them as written,
    // so in "fill:red;fill:blue" the blue wins.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.origin, a.specificity, a.order) <
               std::tie(b.origin, b.specificity, b.order);
    });
    StyleDeclarations presentation;
    StyleDeclarations rest;
    for (const Ranked& entry : ranked) {
        StyleDeclarations& into =
            is_presentation_attribute(entry.declaration.name) ? presentation : rest;
        const auto same = std::find_if(into.begin(), into.end(), [&](const StyleDeclaration& d) {
            return d.name == entry.declaration.name;
        });
        if (same != into.end()) {
            same->value = entry.declaration.value;
        } else {
            into.append(entry.declaration);
        }
    }
    // The old attributes go before the results are added, or names would appear twice. Their
    // values are not lost, since cascade_styles has already put them in the ranked list.
    element.attributes.removeIf([](const SvgAttribute& attribute) {
        return attribute.name == u"style" || is_presentation_attribute(attribute.name);
    });
    for (const StyleDeclaration& declaration : std::as_const(presentation)) {
        element.attributes.append({declaration.name, declaration.value});
    }
    // Properties outside the attribute list can only be carried by a style attribute. Those that
    // came from a sheet are written here too, so an element may gain a style attribute it did not
    // have.
    if (!rest.isEmpty()) {
        QStringList parts;
        for (const StyleDeclaration& declaration : std::as_const(rest)) {
            parts << declaration.name + u':' + declaration.value;
        }
        element.attributes.append({QStringLiteral("style"), parts.join(u';')});
    }
}

} // namespace

// Goes through the text once, keeping track of an open quote and of the depth of parentheses. In
// "fill:url(a;b);x:1" the first semicolon is at depth 1 and only the second one splits.
StyleDeclarations style_declarations(const QString& text) {
    StyleDeclarations declarations;
    qsizetype start = 0;
    int depth = 0;
    QChar quote;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        // One step past the end reads a made-up semicolon, which closes a last declaration written
        // without one.
        const QChar c = at < text.size() ? text[at] : QChar(u';');
        if (!quote.isNull()) {
            quote = c == quote ? QChar() : quote;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A stray closing parenthesis must not take the depth below zero, or the semicolons
            // after it would no longer split.
            depth = std::max(0, depth - 1);
        } else if (c == u';' && (depth == 0 || at == text.size())) {
            const QString part = text.mid(start, at - start);
            const qsizetype colon = part.indexOf(u':');
            // Only the first colon divides, so "fill:url(data:x)" keeps the second in its value. A
            // part without a colon, or with nothing before it, is passed over. Names are put in
            // lower case so that they compare equal later, while values keep their case.
            if (colon > 0) {
                declarations.append(
                    {part.left(colon).trimmed().toLower(), part.mid(colon + 1).trimmed()});
            }
            start = at + 1;
        }
    }
    return declarations;
}

// Compares case-sensitively, so a name has to arrive in lower case, as style_declarations gives
// it. The answer also decides whether write_cascaded makes a property an attribute of its own or
// leaves it in the style text.
bool is_presentation_attribute(QStringView name) {
    return std::find(PRESENTATION.begin(), PRESENTATION.end(), name) != PRESENTATION.end();
}

void cascade_styles(SvgTree& tree) {
    QList<Rule> rules;
    int order = 0;
    // All sheets are read before any element is styled, because a sheet also applies to elements
    // that stand before it.
    for (SvgElement& element : tree.elements) {
        if (element.kind() == u"style") {
            for (const SvgContent& piece : std::as_const(element.content)) {
                rules.append(parsed_sheet(piece.text, order));
            }
            // The element is marked, not taken out, so the indices used by the matcher and the
            // loop below stay valid.
            element.dropped = true;
        }
    }
    // Each rule filed under what its last compound needs most (an id, a class, a type), so an
    // element is tried only against the rules that can match it.
    QHash<QString, QList<qsizetype>> filed;
    for (qsizetype at = 0; at < rules.size(); ++at) {
        filed[rule_key(rules[at].selector.compounds.back())].append(at);
    }
    const Matcher matcher(tree);
    qint64 tried = 0;
    for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
        SvgElement& element = tree.elements[std::size_t(index)];
        std::vector<Ranked> ranked;
        // Runs on through the attributes and then the style text, so of two declarations with the
        // same origin the later one wins.
        int position = 0;
        for (const SvgAttribute& attribute : std::as_const(element.attributes)) {
            if (is_presentation_attribute(attribute.name)) {
                ranked.push_back({0, {}, position++, {attribute.name, attribute.value}});
            }
        }
        for (const qsizetype at : candidates(filed, element)) {
            const Rule& rule = rules[at];
            // Counts attempts over the whole tree, not for each element: 1000 elements with 1001
            // candidate rules each make 1001000 attempts and end in the failure.
            if (++tried > MAX_RULES_TRIED) {
                throw Failure(QStringLiteral("o SVG tem regras de estilo demais para os seus "
                                             "elementos")
                                  .toStdString());
            }
            if (!matcher.matches(rule.selector, index)) {
                continue;
            }
            for (StyleDeclaration declaration : rule.declarations) {
                const int origin = important(declaration.value) ? 3 : 1;
                ranked.push_back({origin, rule.selector.specificity, rule.order, declaration});
            }
        }
        // There is no selector here, so the specificity stays at zero and the origin alone lifts
        // these above the sheets. An element without a style attribute gives an empty text and no
        // declarations.
        for (StyleDeclaration declaration : style_declarations(element.attribute(u"style"))) {
            const int origin = important(declaration.value) ? 4 : 2;
            ranked.push_back({origin, {}, position++, declaration});
        }
        write_cascaded(element, ranked);
    }
    tree.find_ids();
}

} // namespace kestrix
