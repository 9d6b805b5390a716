#include "vector_picture.h"

#include "failure.h"
#include "svg_rewrite.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>
#include <new>

namespace kestrix {

namespace {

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

// Where the view box's edge sits in the viewport's room for it: 0, 1/2 or 1.
double alignment(const QString& align, QLatin1StringView min, QLatin1StringView max) {
    if (align.contains(min)) {
        return 0;
    }
    return align.contains(max) ? 1 : 0.5;
}

// The part of the document's own coordinates that fills its viewport, as SVG lays the view box
// into it by preserveAspectRatio (by default centred, whole): this is then stretched to the square
// like the pixels of any other picture.
QRectF viewport_in_document(QSizeF viewport, QRectF view_box, const QString& aspect) {
    const QStringList words = aspect.simplified().remove(QStringLiteral("defer ")).split(u' ');
    const QString align = words.value(0, QStringLiteral("xMidYMid"));
    const QSizeF fitted =
        view_box.size().scaled(viewport, words.value(1) == u"slice" ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
    // The viewport's size is whole pixels: a view box within a pixel of it is its own.
    if (align == u"none" || view_box.isEmpty() ||
        (std::abs(fitted.width() - viewport.width()) <= 1 &&
         std::abs(fitted.height() - viewport.height()) <= 1)) {
        return view_box;
    }
    const double scale = fitted.width() / view_box.width();
    const QSizeF shown = viewport / scale;
    return {
        view_box.x() - (shown.width() - view_box.width()) *
                           alignment(align, QLatin1StringView("xMin"), QLatin1StringView("xMax")),
        view_box.y() - (shown.height() - view_box.height()) *
                           alignment(align, QLatin1StringView("YMin"), QLatin1StringView("YMax")),
        shown.width(), shown.height()};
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
    SvgRewrite svg = rewritten_svg(whole_document(file));
    // Qt aborts on the first letter it draws without a GUI application.
    if (svg.has_text && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw Failure("o SVG contém texto, que só pode ser desenhado com a interface gráfica");
    }
    _document = std::move(svg.xml);
    _left_out = std::move(svg.left_out);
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
    _view = viewport_in_document(QSizeF(_size), _renderer->viewBoxF(), svg.aspect);
    _renderer->setViewBox(_view);
}

QImage VectorPicture::draw(QSize size) const {
    // An animation's clock starts at its first drawing: loaded anew, every size shows the first
    // frame.
    if (_renderer->animated()) {
        _renderer->load(_document);
        _renderer->setViewBox(_view);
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
