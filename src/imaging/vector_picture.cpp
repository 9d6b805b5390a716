#include "vector_picture.h"

#include "failure.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <algorithm>
#include <new>

namespace kestrix {

namespace {

// Raster pictures embedded in one SVG, decoded together: the same bound as a picture file's.
constexpr qint64 MAX_EMBEDDED_RGBA_BYTES = qint64(1) << 30;
// Enough of a document to reach its root element.
constexpr qint64 SNIFFED_BYTES = 64 << 10;

bool is_gzip(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

// Inflates a gzip stream, stopping at limit bytes of output; more than that is refused unless
// only a prefix was wanted.
QByteArray inflated(const QByteArray& gzip, qint64 limit, bool prefix_only) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        throw std::bad_alloc();
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    QByteArray out;
    char chunk[64 << 10];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > limit) {
            break;
        }
    }
    inflateEnd(&stream);
    if (out.size() > limit) {
        if (prefix_only) {
            return out;
        }
        throw Failure("o SVG compactado (SVGZ) se expande além do limite de 16 MiB");
    }
    if (status != Z_STREAM_END && !prefix_only) {
        throw Failure("o SVG compactado (SVGZ) está corrompido ou incompleto");
    }
    return out;
}

QStringView local_name(QStringView qualified) {
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

bool has_svg_root(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            return local_name(reader.qualifiedName()) == u"svg";
        }
    }
    return false;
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

// Only references inside the document and raster pictures in data: URIs are kept. A data: URI
// is rewritten in the one form Qt decodes, holding exactly the bytes checked here: a picture whose
// size is known and within bounds, and no SVG (whose own references Qt would follow).
QString kept_reference(const QString& value, qint64& embedded_bytes) {
    const QString target = value.trimmed();
    if (target.startsWith(u'#')) {
        return target;
    }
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

bool is_reference(QStringView attribute) {
    return local_name(attribute) == u"href";
}

struct CleanDocument {
    QByteArray xml;
    bool has_text = false;
};

// The document written anew from what Qt's SVG reader should see: elements, attributes and text,
// entities expanded. Dropped: the DTD, comments, processing instructions (an xml-stylesheet one
// makes Qt read a style sheet file), unresolved entities and references that leave the document.
CleanDocument cleaned(const QByteArray& source) {
    QXmlStreamReader reader(source);
    reader.setNamespaceProcessing(false);
    CleanDocument clean;
    QXmlStreamWriter writer(&clean.xml);
    qint64 embedded_bytes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            check_entities(reader.entityDeclarations(), source.count('&'));
            break;
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = local_name(reader.qualifiedName());
            QXmlStreamAttributes attributes;
            bool dropped = false;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                QString value = attribute.value().toString();
                if (is_reference(attribute.qualifiedName())) {
                    value = kept_reference(value, embedded_bytes);
                    dropped = dropped || value.isNull();
                }
                if (!value.isNull()) {
                    attributes.append(attribute.qualifiedName().toString(), value);
                }
            }
            // A picture or copy whose source was left out shows nothing; a link's content stays.
            if (dropped && (name == u"image" || name == u"use")) {
                reader.skipCurrentElement();
                break;
            }
            clean.has_text = clean.has_text || name == u"text" || name == u"textArea";
            writer.writeStartElement(reader.qualifiedName().toString());
            writer.writeAttributes(attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                writer.writeCDATA(reader.text().toString());
            } else {
                writer.writeCharacters(reader.text().toString());
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        throw Failure(QStringLiteral("o SVG não é um XML válido (linha %1: %2)")
                          .arg(reader.lineNumber())
                          .arg(reader.errorString())
                          .toStdString());
    }
    return clean;
}

QByteArray whole_document(QIODevice& file) {
    file.seek(0);
    QByteArray bytes = file.read(MAX_SVG_BYTES + 1);
    if (bytes.size() > MAX_SVG_BYTES) {
        throw Failure("o arquivo SVG passa do limite de 16 MiB");
    }
    return is_gzip(bytes) ? inflated(bytes, MAX_SVG_BYTES, false) : bytes;
}

} // namespace

bool is_vector_file(QIODevice& file) {
    file.seek(0);
    const QByteArray start = file.read(SNIFFED_BYTES);
    if (!is_gzip(start)) {
        return has_svg_root(start);
    }
    file.seek(0);
    return has_svg_root(inflated(file.read(MAX_SVG_BYTES), SNIFFED_BYTES, true));
}

VectorPicture::VectorPicture(QIODevice& file) : _renderer(std::make_shared<QSvgRenderer>()) {
    CleanDocument clean = cleaned(whole_document(file));
    // Qt aborts on the first letter it draws without a GUI application.
    if (clean.has_text && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw Failure("o SVG contém texto, que só pode ser desenhado com a interface gráfica");
    }
    _document = std::move(clean.xml);
    // No animation timer (a worker thread has no event loop to run one).
    _renderer->setFramesPerSecond(0);
    _renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    if (!_renderer->load(_document)) {
        throw Failure("o conteúdo SVG não pôde ser interpretado");
    }
    _size = _renderer->defaultSize();
    if (_size.isEmpty()) {
        throw Failure("o SVG não declara largura e altura");
    }
}

QImage VectorPicture::draw(QSize size) const {
    // An animation's clock starts at its first drawing: loaded anew, every size shows the first
    // frame.
    if (_renderer->animated()) {
        _renderer->load(_document);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    _renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace kestrix
