/*
 * Estimates how many dashes a shape's stroke takes, and turns unusable dash patterns into none.
 * dashes_drawn first rules out what draws no dashes, looking properties up through the parents,
 * and then divides the length from shape_length by the pattern's period. Path data and point lists
 * are read through PathData, a cursor that the length code asks for commands, numbers and flags
 * one at a time. pattern_of decides which patterns are usable for both public functions, so the
 * count and the rewriting agree.
 */
#include "svg_dashes.h"

#include "svg_lengths.h"

#include <QPointF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace kestrix {

namespace {

// The value an element has or inherits from the nearest element holding it; null when none does.
QString inherited(const SvgTree& tree, qsizetype index, QStringView name) {
    // Starts at the element itself. The word inherit is passed over like a missing value, which
    // sends the search on to the parent.
    for (qsizetype at = index; at >= 0; at = tree.elements[std::size_t(at)].parent) {
        const QString value = tree.elements[std::size_t(at)].attribute(name).trimmed();
        if (!value.isEmpty() && value != u"inherit") {
            return value;
        }
    }
    return {};
}

// A cursor over path or point text. Each reader first skips spaces and commas, and on failure
// returns nothing and leaves the offending text in place, so the caller can try another reader or
// stop.
class PathData {
public:
    explicit PathData(QStringView data) : _data(data) {}

    // Looks at one character only, so a lone sign passes here and then fails in number.
    bool at_number() {
        _skip();
        return _at < _data.size() && (_data[_at].isDigit() || _data[_at] == u'.' ||
                                      _data[_at] == u'-' || _data[_at] == u'+');
    }

    // The next command letter; null when the data ends or holds something else.
    QChar command() {
        _skip();
        return _at < _data.size() && _data[_at].isLetter() ? _data[_at++] : QChar();
    }

    // Numbers need no separator between them, since a second point or a sign ends the one before:
    // "1.5.5" reads as 1.5 and .5, "10-5" as 10 and -5.
    std::optional<double> number() {
        _skip();
        const qsizetype begin = _at;
        const auto digits = [this] {
            const qsizetype from = _at;
            while (_at < _data.size() && _data[_at].isDigit()) {
                ++_at;
            }
            return _at > from;
        };
        if (_at < _data.size() && (_data[_at] == u'-' || _data[_at] == u'+')) {
            ++_at;
        }
        bool whole = digits();
        if (_at < _data.size() && _data[_at] == u'.') {
            ++_at;
            // digits has to stand first because it moves the cursor. With the sides swapped, "1.5"
            // would stop right after the point.
            whole = digits() || whole;
        }
        if (!whole) {
            _at = begin;
            return std::nullopt;
        }
        // An e without digits after it is no exponent, so the cursor goes back to it: "2em" gives
        // 2 and leaves "em".
        if (const qsizetype mark = _at;
            _at < _data.size() && (_data[_at] == u'e' || _data[_at] == u'E')) {
            ++_at;
            if (_at < _data.size() && (_data[_at] == u'-' || _data[_at] == u'+')) {
                ++_at;
            }
            if (!digits()) {
                _at = mark;
            }
        }
        return _data.mid(begin, _at - begin).toDouble();
    }

    // An arc's flag, which may be written without a separator before what follows.
    std::optional<double> flag() {
        // Takes a single character: from "0110" two calls give 0 and 1 and leave 10 for the
        // coordinate, where number would take all four digits at once.
        _skip();
        if (_at < _data.size() && (_data[_at] == u'0' || _data[_at] == u'1')) {
            return _data[_at++] == u'1' ? 1.0 : 0.0;
        }
        return std::nullopt;
    }

private:
    void _skip() {
        while (_at < _data.size() && (_data[_at].isSpace() || _data[_at] == u',')) {
            ++_at;
        }
    }

    QStringView _data;
    qsizetype _at = 0;
};

double distance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// A bound of a path's length; what follows an error is not drawn, as Qt stops there too.
double path_length(const QString& data) {
    PathData path(data);
    double length = 0;
    QPointF current;
    QPointF start;
    QChar command;
    while (true) {
        // A number where a command could stand repeats the last command, so "L1 1 2 2" is two
        // lines. At the start and after a Z there is nothing to repeat, and anything but a letter
        // ends the path.
        if (!path.at_number() || command.isNull()) {
            command = path.command();
            if (command.isNull()) {
                return length;
            }
        }
        const bool relative = command.isLower();
        // Absolute coordinates are treated as offsets from 0,0, so the same additions serve both
        // forms.
        const QPointF origin = relative ? current : QPointF();
        const QChar kind = command.toUpper();
        if (kind == u'Z') {
            length += distance(current, start);
            current = start;
            command = QChar();
            continue;
        }
        // The two tables share their positions: A is at index 8, and COUNTS[8] asks for 7 values.
        // That is also the size of values, so a command with more would need a larger array.
        static const QString KINDS = QStringLiteral("MLHVCSQTA");
        static const int COUNTS[] = {2, 2, 1, 1, 6, 4, 4, 2, 7};
        const qsizetype which = KINDS.indexOf(kind);
        if (which < 0) {
            return length;
        }
        double values[7];
        for (int i = 0; i < COUNTS[which]; ++i) {
            const std::optional<double> value =
                kind == u'A' && (i == 3 || i == 4) ? path.flag() : path.number();
            if (!value) {
                return length;
            }
            values[i] = *value;
        }
        QPointF end;
        if (kind == u'H') {
            end = {origin.x() + values[0], current.y()};
        } else if (kind == u'V') {
            end = {current.x(), origin.y() + values[0]};
        } else {
            // Except for H and V, the end point is the last pair, whatever comes before it.
            end = origin + QPointF(values[COUNTS[which] - 2], values[COUNTS[which] - 1]);
        }
        if (kind == u'M') {
            // Remembered for Z, which draws back to this point. The move itself adds no length.
            start = end;
            // Pairs after a move are lines.
            command = relative ? QChar(u'l') : QChar(u'L');
        } else if (kind == u'A') {
            // Half the chord counts when the radii are too small to span it, as SVG then scales
            // them up. An arc with radii of 1 between points 10 apart is measured with radius 5,
            // about 31.4.
            const double radius =
                std::max({std::abs(values[0]), std::abs(values[1]), distance(current, end) / 2});
            length += 2 * std::numbers::pi * radius;
        } else {
            QPointF previous = current;
            // Visits the control points before the end point: two for C, one for S and Q, none for
            // L, T, H and V. "M0 0C0 10 10 10 10 0" adds 10 + 10 + 10 = 30.
            for (int i = 0; i + 1 < COUNTS[which] - 2; i += 2) {
                const QPointF control = origin + QPointF(values[i], values[i + 1]);
                length += distance(previous, control);
                previous = control;
            }
            length += distance(previous, end);
        }
        current = end;
    }
}

// Ends at the first thing that is not a number. An x left without its y is dropped.
std::vector<QPointF> points(const QString& list) {
    PathData data(list);
    std::vector<QPointF> out;
    while (true) {
        const std::optional<double> x = data.number();
        const std::optional<double> y = x ? data.number() : std::nullopt;
        if (!y) {
            return out;
        }
        out.emplace_back(*x, *y);
    }
}

double shape_length(const SvgTree& tree, qsizetype index) {
    const SvgElement& shape = tree.elements[std::size_t(index)];
    const QStringView kind = shape.kind();
    if (kind == u"path") {
        return path_length(shape.attribute(u"d"));
    }
    if (kind == u"polyline" || kind == u"polygon") {
        const std::vector<QPointF> corners = points(shape.attribute(u"points"));
        double length = 0;
        for (std::size_t i = 1; i < corners.size(); ++i) {
            length += distance(corners[i - 1], corners[i]);
        }
        // The closing side needs two corners, and the check also keeps front and back from being
        // called on an empty list.
        return length + (kind == u"polygon" && corners.size() > 1
                             ? distance(corners.back(), corners.front())
                             : 0);
    }
    const SvgViewport room = viewport_of(tree, index);
    const auto size = [&](QStringView name, double whole) {
        return std::abs(length_value(shape.attribute(name), whole).value_or(0));
    };
    if (kind == u"rect") {
        // Rounded corners are left out, as they could only make the outline shorter.
        return 2 * (size(u"width", room.width) + size(u"height", room.height));
    }
    if (kind == u"circle") {
        return 2 * std::numbers::pi * size(u"r", room.diagonal());
    }
    if (kind == u"ellipse") {
        // The circle around the ellipse is never shorter than the ellipse: radii 10 and 5 give
        // about 62.8 where the true outline is about 48.4.
        return 2 * std::numbers::pi * std::max(size(u"rx", room.width), size(u"ry", room.height));
    }
    if (kind == u"line") {
        return std::hypot(size(u"x2", room.width) - size(u"x1", room.width),
                          size(u"y2", room.height) - size(u"y1", room.height));
    }
    return 0;
}

// A dash pattern's length and number of pieces.
struct Pattern {
    double period = 0;
    double pieces = 0;
};

// A pattern in error (a negative or no length) or of no length draws the stroke solid: none.
std::optional<Pattern> pattern_of(const QString& pattern, double diagonal) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList dashes = pattern.split(separators, Qt::SkipEmptyParts);
    // Pieces are counted as written, even for an odd list, which SVG repeats to make it even. "5 3
    // 2" has period 10 and 3 pieces, and 1.5 dashes for every 10 units is the same as 3 for every
    // 20.
    Pattern out{0, double(dashes.size())};
    for (const QString& dash : dashes) {
        const std::optional<double> length = length_value(dash, diagonal);
        if (!length || *length < 0) {
            return std::nullopt;
        }
        out.period += *length;
    }
    // An empty list and a list of zeros both end here with a period of 0, which dashes_drawn must
    // not divide by.
    return out.period > 0 ? std::optional(out) : std::nullopt;
}

} // namespace

double dashes_drawn(const SvgTree& tree, qsizetype index) {
    static const QStringList shapes{QStringLiteral("path"),   QStringLiteral("rect"),
                                    QStringLiteral("circle"), QStringLiteral("ellipse"),
                                    QStringLiteral("line"),   QStringLiteral("polyline"),
                                    QStringLiteral("polygon")};
    if (!shapes.contains(tree.elements[std::size_t(index)].kind())) {
        return 0;
    }
    const QString stroke = inherited(tree, index, u"stroke");
    const QString pattern = inherited(tree, index, u"stroke-dasharray");
    // A shape that neither has nor inherits a stroke is not stroked, as none is the initial value
    // in SVG.
    if (stroke.isEmpty() || stroke == u"none" || pattern.isEmpty() || pattern == u"none") {
        return 0;
    }
    const SvgViewport room = viewport_of(tree, index);
    const QString width = inherited(tree, index, u"stroke-width");
    // A width that is not given or cannot be read does not rule the stroke out. Only one that is
    // known to be zero or less does.
    if (!width.isNull() && length_value(width, room.diagonal()).value_or(1) <= 0) {
        return 0;
    }
    // A length of 100 with the pattern "6 4" comes to 100 / 10 * 2 / 2 = 10 dashes.
    const std::optional<Pattern> dashes = pattern_of(pattern, room.diagonal());
    // Half the pieces of a pattern are dashes, gaps the others.
    return dashes ? shape_length(tree, index) / dashes->period * dashes->pieces / 2 : 0;
}

void write_solid_patterns(SvgTree& tree) {
    for (qsizetype index = 0; index < qsizetype(tree.elements.size()); ++index) {
        SvgElement& element = tree.elements[std::size_t(index)];
        const QString pattern = element.attribute(u"stroke-dasharray").trimmed();
        if (!pattern.isEmpty() && pattern != u"none" && pattern != u"inherit" &&
            !pattern_of(pattern, viewport_of(tree, index).diagonal())) {
            // Writing none is not the same as removing the attribute, which would let the pattern
            // of an element further up be inherited.
            element.set(QStringLiteral("stroke-dasharray"), QStringLiteral("none"));
        }
    }
}

} // namespace kestrix
