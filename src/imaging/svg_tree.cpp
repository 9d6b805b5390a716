/*
 * Turns SVG text into a flat, index-linked tree and turns such a tree back into XML. Parser reads
 * the stream in one pass: entity declarations are checked first, then elements are stored as their
 * start tags arrive and get their subtree's end at the closing tag. References are filtered on the
 * way in, so the tree holds only fragment references and embedded raster data that passed the
 * checks. Writer walks the content lists recursively, skipping what was marked dropped in between.
 * Code that drops elements or changes ids in that interval has to refresh the id table, which
 * find_ids does from scratch.
 */
#include "svg_tree.h"

#include "failure.h"
#include "picture_checks.h"
#include "vector_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>

namespace kestrix {

namespace {

// Raster pictures embedded in one SVG, decoded together: the same bound as a picture file's.
constexpr qint64 MAX_EMBEDDED_RGBA_BYTES = qint64(1) << 30;

// Definitions, drawn only through a reference. Qt SVG draws one written among the shapes as a
// shape.
constexpr std::array<QLatin1StringView, 5> DEFINITIONS{
    QLatin1StringView("clipPath"), QLatin1StringView("mask"), QLatin1StringView("pattern"),
    QLatin1StringView("marker"), QLatin1StringView("symbol")};

// Without a colon lastIndexOf gives -1, so the view starts at 0 and is the whole name; "svg:rect"
// gives "rect".
QStringView local_name(QStringView qualified) {
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

bool is_definition(QStringView name) {
    return name == u"defs" ||
           std::find(DEFINITIONS.begin(), DEFINITIONS.end(), name) != DEFINITIONS.end();
}

// How far each declared entity expands, its references followed; a loop or a depth beyond any
// sensible document counts as the limit.
qint64 expansion(const QString& name, const QHash<QString, QString>& values,
                 QHash<QString, qint64>& known, int depth) {
    // Each finished name is computed once, which keeps entities that share references from being
    // walked again and again.
    if (const auto found = known.constFind(name); found != known.cend()) {
        return *found;
    }
    const auto value = values.constFind(name);
    if (value == values.cend()) {
        return 0;
    }
    // A loop never reaches the insert into known on its way down, so this depth check is what ends
    // it.
    if (depth > 32) {
        return MAX_SVG_BYTES + 1;
    }
    static const QRegularExpression reference(QStringLiteral("&([^;&#\\s]+);"));
    // The raw text is counted first, then each reference is swapped for its expansion: "ab&x;c"
    // has 6 characters, and with x expanding to 10 it becomes 6 + 10 - 3 = 13.
    qint64 length = value->size();
    for (const auto& match : reference.globalMatch(*value)) {
        length += expansion(match.captured(1), values, known, depth + 1) - match.capturedLength();
        // Capped at one past the limit, so nested growth cannot overflow the sum yet still reads
        // as too large.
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
    // Dividing avoids the overflow a product could have, and the first test avoids dividing by
    // zero. With a limit of 16 MiB and a furthest of 1,000,000 the quotient is 16, so a 17th
    // reference is refused.
    if (furthest > 0 && references > MAX_SVG_BYTES / furthest) {
        throw Failure("o SVG declara entidades XML que se expandem demais");
    }
}

// Raster pictures in data: URIs are kept, rewritten in the one form Qt decodes, holding exactly
// the bytes checked here: a whole picture whose size is known and within bounds, and no SVG
// (whose own references Qt would follow). A null text when the source is left out.
QString kept_picture(const QString& target, SvgTree& tree, QSize& size) {
    const qsizetype comma = target.indexOf(u',');
    if (!target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0) {
        return {};
    }
    // Base64 decoding skips characters outside its alphabet, so line breaks inside the payload do
    // no harm.
    const QByteArray payload = target.mid(comma + 1).toLatin1();
    QByteArray bytes = target.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                           ? QByteArray::fromBase64(payload)
                           : QByteArray::fromPercentEncoding(payload);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    // The content decides, not the media type the URI declares. The second test also finds an SVG
    // that is gzipped or that the image reader does not name.
    if (format.startsWith("svg") || is_vector_file(buffer)) {
        tree.embedded_svg = true;
        return {};
    }
    if (format.isEmpty()) {
        return {};
    }
    // is_vector_file leaves the buffer wherever its reading stopped, so the next check needs it
    // back at the start.
    buffer.seek(0);
    if (!picture_is_whole(format, buffer)) {
        return {};
    }
    buffer.seek(0);
    size = QImageReader(&buffer, format).size();
    if (!size.isValid()) {
        return {};
    }
    // Four bytes a pixel, summed over the document: 1000 x 500 adds 2,000,000. Widening the first
    // factor keeps the product in 64 bits.
    tree.embedded_bytes += qint64(size.width()) * size.height() * 4;
    if (tree.embedded_bytes > MAX_EMBEDDED_RGBA_BYTES) {
        throw Failure("as imagens embutidas no SVG passam do limite de 1 GiB de memória");
    }
    return QStringLiteral("data:;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Good for one run, which moves the tree out. _open is a stack of indexes into the elements rather
// than pointers, because the vector reallocates as it grows.
class Parser {
public:
    explicit Parser(const QByteArray& source) : _reader(source), _source(source) {
        // Prefixes then stay part of the names, and xmlns declarations arrive as ordinary
        // attributes that can be written back.
        _reader.setNamespaceProcessing(false);
    }

    SvgTree run();

private:
    void _start_element();
    QList<SvgAttribute> _attributes(QStringView name, bool& dropped, QSize& picture);

    QXmlStreamReader _reader;
    // Held by reference, so the bytes must outlive the parser; run counts their ampersands.
    const QByteArray& _source;
    SvgTree _tree;
    std::vector<qsizetype> _open; // the open elements
    // How many text spans are open, so letters in another element inside a text, such as a link,
    // are still kept.
    int _in_text = 0;
};

SvgTree Parser::run() {
    while (!_reader.atEnd()) {
        switch (_reader.readNext()) {
        case QXmlStreamReader::DTD:
            // The DTD comes before the root element, so this runs before the body is read.
            // Counting each ampersand, those of the DTD and of &amp; included, can only
            // overestimate the references.
            check_entities(_reader.entityDeclarations(), _source.count('&'));
            break;
        case QXmlStreamReader::StartElement:
            _start_element();
            break;
        case QXmlStreamReader::EndElement:
            // One past the last descendant stored so far. In <svg><g><rect/></g><path/></svg> the
            // indexes are 0 to 3: g ends at 3 and svg at 4.
            _tree.elements[std::size_t(_open.back())].end = qsizetype(_tree.elements.size());
            // Undoes what _start_element added. Skipped elements and style sheets have their end
            // tags consumed there, so they never reach this case.
            _in_text -= is_text_span(local_name(_reader.qualifiedName()));
            _open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Only letters drawn are kept: the rest is whitespace, titles and metadata.
            if (_in_text > 0) {
                _tree.elements[std::size_t(_open.back())].content.append(
                    {_reader.text().toString(), -1});
            }
            break;
        default:
            break;
        }
    }
    // The loop also stops on an error, including one met while skipping an element or reading a
    // style sheet, so a partial tree is never returned.
    if (_reader.hasError()) {
        throw Failure(QStringLiteral("o SVG não é um XML válido (linha %1: %2)")
                          .arg(_reader.lineNumber())
                          .arg(_reader.errorString())
                          .toStdString());
    }
    return std::move(_tree);
}

QList<SvgAttribute> Parser::_attributes(QStringView name, bool& dropped, QSize& picture) {
    QList<SvgAttribute> attributes;
    for (const QXmlStreamAttribute& attribute : _reader.attributes()) {
        const QString qualified = attribute.qualifiedName().toString();
        QString value = attribute.value().toString();
        // An empty stack means the root, which holds only while this is called before the element
        // is pushed.
        if (_open.empty() && qualified == u"preserveAspectRatio") {
            _tree.aspect = value;
            continue;
        }
        // Matches both href and xlink:href.
        if (local_name(qualified) == u"href") {
            const QString target = value.trimmed();
            // A fragment stays a reference, except on an image, which may hold only raster data.
            if (target.startsWith(u'#') && name != u"image") {
                value = target;
            } else if ((value = kept_picture(target, _tree, picture)).isNull()) {
                // Only the attribute goes here; the caller decides whether the element can do
                // without it.
                dropped = true;
                continue;
            }
        }
        attributes.append({qualified, value});
    }
    return attributes;
}

void Parser::_start_element() {
    // Tested before the push: 256 open elements are allowed, and one inside the 256th is refused.
    if (_open.size() >= std::size_t(MAX_SVG_DEPTH)) {
        throw Failure(QStringLiteral("o SVG aninha elementos e referências em mais de %1 níveis")
                          .arg(MAX_SVG_DEPTH)
                          .toStdString());
    }
    // An own copy, as the reader's view does not survive the next read and name points into this
    // string.
    const QString qualified = _reader.qualifiedName().toString();
    const QStringView name = local_name(qualified);
    bool dropped = false;
    QSize picture;
    QList<SvgAttribute> attributes = _attributes(name, dropped, picture);
    // A picture or copy whose source was left out shows nothing.
    if (dropped && (name == u"image" || name == u"use")) {
        // Reads through the matching end tag, so the element leaves no trace in the tree or on the
        // stack.
        _reader.skipCurrentElement();
        return;
    }
    const auto index = qsizetype(_tree.elements.size());
    SvgElement element;
    element.name = qualified;
    element.attributes = std::move(attributes);
    element.parent = _open.empty() ? -1 : _open.back();
    element.picture = picture;
    // The parent's content records the child between its letters, which preserves their order when
    // written.
    if (!_open.empty()) {
        _tree.elements[std::size_t(_open.back())].content.append({QString(), index});
    }
    const QString id = element.attribute(u"id");
    if (!id.isEmpty() && !_tree.ids.contains(id)) {
        _tree.ids.insert(id, index);
    }
    _tree.elements.push_back(std::move(element));
    _open.push_back(index);
    // A style sheet is read whole here, since run keeps letters only inside text spans. This
    // consumes the end tag, so the end is set and the stack popped here too.
    if (name == u"style") {
        _tree.elements.back().content.append(
            {_reader.readElementText(QXmlStreamReader::SkipChildElements), -1});
        _tree.elements.back().end = index + 1;
        _open.pop_back();
        return;
    }
    _in_text += is_text_span(name);
}

class Writer {
public:
    explicit Writer(const SvgTree& tree) : _tree(tree) {}

    QByteArray run() {
        _writer.writeStartDocument();
        // Jumps from one top-level element to the next by its end, so an end must lie past its own
        // index, and elements appended later must be covered by the root's end.
        for (qsizetype root = 0; root < qsizetype(_tree.elements.size());
             root = _tree.elements[std::size_t(root)].end) {
            _element(root, false);
        }
        _writer.writeEndDocument();
        return _out;
    }

private:
    void _element(qsizetype index, bool in_definition) {
        const SvgElement& element = _tree.elements[std::size_t(index)];
        if (element.dropped) {
            return;
        }
        const bool definition = is_definition(element.kind());
        // Only the outermost definition is wrapped: a symbol in a <g> gets its own <defs>, while a
        // clipPath inside a mask or an existing <defs> does not.
        const bool wrap = definition && !in_definition && element.kind() != u"defs";
        if (wrap) {
            _writer.writeStartElement(QStringLiteral("defs"));
        }
        _writer.writeStartElement(element.name);
        for (const SvgAttribute& attribute : element.attributes) {
            _writer.writeAttribute(attribute.name, attribute.value);
        }
        for (const SvgContent& piece : element.content) {
            if (piece.child < 0) {
                _writer.writeCharacters(piece.text);
            } else {
                _element(piece.child, in_definition || definition);
            }
        }
        _writer.writeEndElement();
        if (wrap) {
            _writer.writeEndElement();
        }
    }

    const SvgTree& _tree;
    QByteArray _out;
    // Declared after _out, which must exist when the writer is built on it.
    QXmlStreamWriter _writer{&_out};
};

} // namespace

// A view into name, no longer valid once name is changed.
QStringView SvgElement::kind() const {
    return local_name(name);
}

QString SvgElement::attribute(QStringView wanted) const {
    for (const SvgAttribute& attribute : attributes) {
        if (local_name(attribute.name) == wanted) {
            // An attribute present but empty comes back empty and not null, which is how has tells
            // it from an absent one.
            return attribute.value.isNull() ? QStringLiteral("") : attribute.value;
        }
    }
    return {};
}

bool SvgElement::has(QStringView wanted) const {
    return !attribute(wanted).isNull();
}

// Changes the first match and keeps its written prefix, so setting href on an xlink:href leaves
// that name. Setting an id does not update the tree's ids.
void SvgElement::set(const QString& wanted, const QString& value) {
    for (SvgAttribute& attribute : attributes) {
        if (local_name(attribute.name) == wanted) {
            attribute.value = value;
            return;
        }
    }
    attributes.append({wanted, value});
}

// Takes out every match, whatever the prefix, where set changes only the first.
void SvgElement::remove(QStringView wanted) {
    attributes.removeIf(
        [wanted](const SvgAttribute& attribute) { return local_name(attribute.name) == wanted; });
}

qsizetype SvgTree::find(const QString& id) const {
    return ids.value(id, -1);
}

// An id whose first holder was dropped passes to the next element that has it.
void SvgTree::find_ids() {
    ids.clear();
    for (qsizetype index = 0; index < qsizetype(elements.size());) {
        const SvgElement& element = elements[std::size_t(index)];
        if (element.dropped) {
            // Steps over the whole dropped subtree, whose elements need not be marked themselves.
            index = element.end;
            continue;
        }
        if (const QString id = element.attribute(u"id"); !id.isEmpty() && !ids.contains(id)) {
            ids.insert(id, index);
        }
        ++index;
    }
}

// Direct children only, dropped ones included.
std::vector<qsizetype> SvgTree::children(qsizetype index) const {
    std::vector<qsizetype> out;
    for (const SvgContent& piece : elements[std::size_t(index)].content) {
        if (piece.child >= 0) {
            out.push_back(piece.child);
        }
    }
    return out;
}

// Expects a name without prefix. Parser asks this at both the start and the end tag, so the answer
// must depend on the name alone for its count to balance.
bool is_text_span(QStringView kind) {
    return kind == u"text" || kind == u"tspan" || kind == u"textPath" || kind == u"textArea";
}

SvgTree parsed_svg(const QByteArray& source) {
    return Parser(source).run();
}

QByteArray written_svg(const SvgTree& tree) {
    return Writer(tree).run();
}

} // namespace kestrix
