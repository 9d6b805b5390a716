#include "svg_rewrite.h"

#include "failure.h"
#include "picture_checks.h"
#include "svg_style.h"
#include "vector_picture.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <vector>

namespace kestrix {

namespace {

// Documents beyond these take Qt SVG more than a few seconds to draw at the icon's six sizes on
// two cores: elements each cost a paint over the whole picture at worst, a span of text or a
// letter is laid out again at every size, and Qt sorts stops one by one as it reads them.
constexpr qint64 MAX_DRAWN_ELEMENTS = 20000;
constexpr qint64 MAX_TEXT_SPANS = 2000;
constexpr qint64 MAX_TEXT_CHARACTERS = 50000;
constexpr qint64 MAX_STOPS = 10000;
// Qt SVG draws a nested element or a reference by recursion: deeper, it runs out of stack.
constexpr int MAX_DEPTH = 256;

// Raster pictures embedded in one SVG, decoded together: the same bound as a picture file's.
constexpr qint64 MAX_EMBEDDED_RGBA_BYTES = qint64(1) << 30;

// Definitions, drawn only through a reference. Qt SVG draws one written among the shapes as a
// shape.
constexpr std::array<QLatin1StringView, 5> DEFINITIONS{
    QLatin1StringView("clipPath"), QLatin1StringView("mask"), QLatin1StringView("pattern"),
    QLatin1StringView("marker"), QLatin1StringView("symbol")};

// What Qt SVG 6.7 and later draw that earlier ones leave out, and what none draws, in the order
// they are named.
constexpr std::array<QLatin1StringView, 6> FEATURES{
    QLatin1StringView("clipPath"), QLatin1StringView("mask"),   QLatin1StringView("filter"),
    QLatin1StringView("pattern"),  QLatin1StringView("marker"), QLatin1StringView("symbol")};

QStringView local_name(QStringView qualified) {
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

bool is_text_span(QStringView name) {
    return name == u"text" || name == u"tspan" || name == u"textPath" || name == u"textArea";
}

bool is_definition(QStringView name) {
    return name == u"defs" ||
           std::find(DEFINITIONS.begin(), DEFINITIONS.end(), name) != DEFINITIONS.end();
}

// The running Qt SVG, not the one this was built against: a Windows build carries its own.
bool draws_extensions() {
    static const bool newer =
        QVersionNumber::fromString(QString::fromLatin1(qVersion())) >= QVersionNumber(6, 7);
    return newer;
}

bool draws(QLatin1StringView feature) {
    return feature != QLatin1StringView("clipPath") && draws_extensions();
}

// How far each declared entity expands, its references followed; a loop or a depth beyond any
// sensible document counts as the limit.
qint64 expansion(const QString& name, const QHash<QString, QString>& values,
                 QHash<QString, qint64>& known, int depth) {
    if (const auto found = known.constFind(name); found != known.cend()) {
        return *found;
    }
    const auto value = values.constFind(name);
    if (value == values.cend()) {
        return 0;
    }
    if (depth > 32) {
        return MAX_SVG_BYTES + 1;
    }
    static const QRegularExpression reference(QStringLiteral("&([^;&#\\s]+);"));
    qint64 length = value->size();
    for (const auto& match : reference.globalMatch(*value)) {
        length += expansion(match.captured(1), values, known, depth + 1) - match.capturedLength();
        length = std::min(length, MAX_SVG_BYTES + 1);
    }
    known.insert(name, length);
    return length;
}

// Every reference may name the entity that expands furthest: refused when that could pass the
// document limit (a "billion laughs"), before anything expands.
void check_entities(const QXmlStreamEntityDeclarations& declarations, qint64 references) {
    QHash<QString, QString> values;
    for (const QXmlStreamEntityDeclaration& entity : declarations) {
        values.insert(entity.name().toString(), entity.value().toString());
    }
    QHash<QString, qint64> known;
    qint64 furthest = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        furthest = std::max(furthest, expansion(it.key(), values, known, 0));
    }
    if (furthest > 0 && references > MAX_SVG_BYTES / furthest) {
        throw Failure("o SVG declara entidades XML que se expandem demais");
    }
}

// Raster pictures in data: URIs are kept, rewritten in the one form Qt decodes, holding exactly
// the bytes checked here: a whole picture whose size is known and within bounds, and no SVG
// (whose own references Qt would follow). A null text when the source is left out.
QString kept_picture(const QString& target, qint64& embedded_bytes) {
    const qsizetype comma = target.indexOf(u',');
    if (!target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0) {
        return {};
    }
    const QByteArray payload = target.mid(comma + 1).toLatin1();
    QByteArray bytes = target.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                           ? QByteArray::fromBase64(payload)
                           : QByteArray::fromPercentEncoding(payload);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty() || format.startsWith("svg")) {
        return {};
    }
    if (!picture_is_whole(format, buffer)) {
        return {};
    }
    buffer.seek(0);
    const QSize size = QImageReader(&buffer, format).size();
    if (!size.isValid()) {
        return {};
    }
    embedded_bytes += qint64(size.width()) * size.height() * 4;
    if (embedded_bytes > MAX_EMBEDDED_RGBA_BYTES) {
        throw Failure("as imagens embutidas no SVG passam do limite de 1 GiB de memória");
    }
    return QStringLiteral("data:;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The ids a value names through url(#id).
QStringList url_targets(const QString& value) {
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?#([^)'\"\\s]+)"));
    QStringList ids;
    for (const QRegularExpressionMatch& match : url.globalMatch(value)) {
        ids << match.captured(1);
    }
    return ids;
}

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

// One element as the graph of drawing sees it: its subtree is [index, end) in document order.
struct Node {
    qsizetype end = 0;
    Cost own;
    QStringList copies;     // what a use element draws again
    QStringList references; // anything else it names
};

class Rewriter {
public:
    explicit Rewriter(const QByteArray& source) : _reader(source), _source(source) {
        _reader.setNamespaceProcessing(false);
    }

    SvgRewrite run();

private:
    void _start_element();
    void _end_element();
    QXmlStreamAttributes _attributes(QStringView name, bool& dropped);
    void _style_element(const QXmlStreamAttributes& attributes);
    void _check_drawing() const;
    void _find_left_out();

    QXmlStreamReader _reader;
    const QByteArray& _source;
    SvgRewrite _out;
    QXmlStreamWriter _writer{&_out.xml};
    qint64 _embedded_bytes = 0;
    qint64 _stops = 0;
    std::vector<Node> _nodes;
    std::vector<qsizetype> _open;   // the open elements' nodes
    std::vector<bool> _closes_defs; // whether each open element's end also closes a <defs>
    int _in_definition = 0;
    int _in_text = 0;
    QHash<QString, qsizetype> _ids;
    QHash<QString, QString> _feature_ids; // id of a definition or filter -> its element name
    QSet<QString> _named;                 // every id some reference names
};

SvgRewrite Rewriter::run() {
    while (!_reader.atEnd()) {
        switch (_reader.readNext()) {
        case QXmlStreamReader::DTD:
            check_entities(_reader.entityDeclarations(), _source.count('&'));
            break;
        case QXmlStreamReader::StartDocument:
            _writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            _writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            _start_element();
            break;
        case QXmlStreamReader::EndElement:
            _end_element();
            break;
        case QXmlStreamReader::Characters:
            // Only letters drawn are kept: the rest is whitespace, titles and metadata.
            if (_in_text > 0) {
                _nodes[_open.back()].own.characters += _reader.text().size();
                _writer.writeCharacters(_reader.text().toString());
            }
            break;
        default:
            break;
        }
    }
    if (_reader.hasError()) {
        throw Failure(QStringLiteral("o SVG não é um XML válido (linha %1: %2)")
                          .arg(_reader.lineNumber())
                          .arg(_reader.errorString())
                          .toStdString());
    }
    if (_stops > MAX_STOPS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 paradas de gradiente")
                          .arg(MAX_STOPS)
                          .toStdString());
    }
    _check_drawing();
    _find_left_out();
    return std::move(_out);
}

QXmlStreamAttributes Rewriter::_attributes(QStringView name, bool& dropped) {
    Node& node = _nodes.back();
    QXmlStreamAttributes attributes;
    StyleDeclarations presentation;
    for (const QXmlStreamAttribute& attribute : _reader.attributes()) {
        const QString qualified = attribute.qualifiedName().toString();
        QString value = attribute.value().toString();
        if (_open.size() == 1 && qualified == u"preserveAspectRatio") {
            _out.aspect = value;
            continue;
        }
        if (local_name(qualified) == u"href") {
            const QString target = value.trimmed();
            // A link leads elsewhere and draws nothing of its target.
            if (target.startsWith(u'#') && name == u"a") {
                attributes.append(qualified, target);
                continue;
            }
            if (target.startsWith(u'#') && name != u"image") {
                (name == u"use" ? node.copies : node.references) << target.mid(1);
            } else if ((value = kept_picture(target, _embedded_bytes)).isNull()) {
                dropped = true;
                continue;
            }
        }
        node.references << url_targets(value);
        if (qualified == u"style") {
            attributes.append(qualified, normalised_style_text(value));
        } else if (qualified.contains(u':')) {
            attributes.append(qualified, value);
        } else {
            presentation.append({qualified, value});
        }
    }
    normalise_style(presentation);
    for (const StyleDeclaration& attribute : presentation) {
        attributes.append(attribute.name, attribute.value);
    }
    return attributes;
}

void Rewriter::_start_element() {
    const QString qualified = _reader.qualifiedName().toString();
    const QStringView name = local_name(qualified);
    _nodes.emplace_back();
    _open.push_back(qsizetype(_nodes.size() - 1));
    bool dropped = false;
    const QXmlStreamAttributes attributes = _attributes(name, dropped);
    // A picture or copy whose source was left out shows nothing; a link's content stays.
    if (dropped && (name == u"image" || name == u"use")) {
        _reader.skipCurrentElement();
        _nodes.pop_back();
        _open.pop_back();
        return;
    }
    Node& node = _nodes.back();
    node.own.elements = 1;
    node.own.spans = is_text_span(name) ? 1 : 0;
    _stops += name == u"stop";
    const QString id = attributes.value(QLatin1StringView("id")).toString();
    // The first element of an id is the one a reference finds.
    if (!id.isEmpty() && !_ids.contains(id)) {
        _ids.insert(id, qsizetype(_nodes.size() - 1));
    }
    if (!id.isEmpty() && (name == u"filter" || is_definition(name))) {
        _feature_ids.insert(id, name.toString());
    }
    const bool wrap = name != u"defs" && is_definition(name) && _in_definition == 0;
    if (wrap) {
        _writer.writeStartElement(QStringLiteral("defs"));
    }
    _closes_defs.push_back(wrap);
    _in_definition += is_definition(name);
    _in_text += is_text_span(name);
    _out.has_text = _out.has_text || is_text_span(name);
    if (name == u"style") {
        _style_element(attributes);
        return;
    }
    _writer.writeStartElement(qualified);
    _writer.writeAttributes(attributes);
}

void Rewriter::_style_element(const QXmlStreamAttributes& attributes) {
    _writer.writeStartElement(_reader.qualifiedName().toString());
    _writer.writeAttributes(attributes);
    const QString sheet = _reader.readElementText(QXmlStreamReader::SkipChildElements);
    for (const QString& id : url_targets(sheet)) {
        _named.insert(id);
    }
    _writer.writeCharacters(normalised_style_sheet(sheet));
    _end_element();
}

void Rewriter::_end_element() {
    const qsizetype index = _open.back();
    _nodes[std::size_t(index)].end = qsizetype(_nodes.size());
    _writer.writeEndElement();
    if (_closes_defs.back()) {
        _writer.writeEndElement();
    }
    const QStringView name = local_name(_reader.qualifiedName());
    _in_definition -= is_definition(name);
    _in_text -= is_text_span(name);
    _closes_defs.pop_back();
    _open.pop_back();
}

// Walks the graph of elements and references once, depth first without recursion (a document
// may be as deep as it is long), each element's cost after those of the elements it draws.
void Rewriter::_check_drawing() const {
    enum class State : unsigned char { NEW, OPEN, DONE };
    std::vector<State> states(_nodes.size(), State::NEW);
    std::vector<Cost> costs(_nodes.size());
    const auto targets = [this](qsizetype index, auto&& visit) {
        const Node& node = _nodes[std::size_t(index)];
        for (qsizetype child = index + 1; child < node.end;
             child = _nodes[std::size_t(child)].end) {
            visit(child, true);
        }
        for (const QString& id : node.copies) {
            if (const auto target = _ids.constFind(id); target != _ids.cend()) {
                visit(*target, true);
            }
        }
        for (const QString& id : node.references) {
            if (const auto target = _ids.constFind(id); target != _ids.cend()) {
                visit(*target, false);
            }
        }
    };
    std::vector<qsizetype> stack;
    for (qsizetype root = 0; root < qsizetype(_nodes.size()); ++root) {
        if (states[std::size_t(root)] != State::NEW) {
            continue;
        }
        stack.push_back(root);
        while (!stack.empty()) {
            const qsizetype index = stack.back();
            State& state = states[std::size_t(index)];
            if (state == State::NEW) {
                state = State::OPEN;
                targets(index, [&](qsizetype target, bool) {
                    switch (states[std::size_t(target)]) {
                    case State::OPEN:
                        throw Failure("o SVG tem referências em ciclo");
                    case State::NEW:
                        stack.push_back(target);
                        break;
                    case State::DONE:
                        break;
                    }
                });
                continue;
            }
            stack.pop_back();
            if (state == State::DONE) {
                continue;
            }
            Cost cost = _nodes[std::size_t(index)].own;
            targets(index, [&](qsizetype target, bool drawn) {
                const Cost& part = costs[std::size_t(target)];
                cost.depth = std::max(cost.depth, part.depth);
                if (drawn) {
                    cost.add(part);
                }
            });
            ++cost.depth;
            if (cost.depth > MAX_DEPTH) {
                throw Failure(QStringLiteral("o SVG aninha elementos e referências em mais de "
                                             "%1 níveis")
                                  .arg(MAX_DEPTH)
                                  .toStdString());
            }
            costs[std::size_t(index)] = cost;
            state = State::DONE;
        }
    }
    Cost whole;
    for (qsizetype root = 0; root < qsizetype(_nodes.size());
         root = _nodes[std::size_t(root)].end) {
        whole.add(costs[std::size_t(root)]);
    }
    if (whole.elements > MAX_DRAWN_ELEMENTS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 elementos a desenhar, contadas as "
                                     "cópias")
                          .arg(MAX_DRAWN_ELEMENTS)
                          .toStdString());
    }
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

void Rewriter::_find_left_out() {
    for (const Node& node : _nodes) {
        for (const QString& id : node.copies + node.references) {
            _named.insert(id);
        }
    }
    QSet<QString> used;
    for (auto it = _feature_ids.cbegin(); it != _feature_ids.cend(); ++it) {
        if (_named.contains(it.key())) {
            used.insert(it.value());
        }
    }
    for (const QLatin1StringView feature : FEATURES) {
        if (used.contains(feature) && !draws(feature)) {
            _out.left_out << QString(feature);
        }
    }
}

} // namespace

SvgRewrite rewritten_svg(const QByteArray& source) {
    return Rewriter(source).run();
}

} // namespace kestrix
