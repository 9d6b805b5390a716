#include "failure.h"
#include "image_to_ico.h"
#include "lanczos.h"
#include "path_text.h"
#include "picture.h"
#include "picture_files.h"
#include "preview_image.h"
#include "qt_test_files.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using kestrix::Failure;
using kestrix::image_to_ico;
using kestrix::to_path;

namespace {

QByteArray svg(int width, int height, const QByteArray& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='" +
           QByteArray::number(width) + "' height='" + QByteArray::number(height) + "'>" + body +
           "</svg>";
}

// A logo with sharp edges: a circle and a diagonal band.
const QByteArray LOGO = svg(32, 32,
                            "<circle cx='16' cy='16' r='11' fill='#d02020'/>"
                            "<polygon points='2,30 8,30 30,4 30,2 26,2' fill='#2040c0'/>");

// 64 x 16: red on the left half, blue on the right.
const QByteArray HALVES = svg(64, 16,
                              "<rect width='32' height='16' fill='red'/>"
                              "<rect x='32' width='32' height='16' fill='blue'/>");

QByteArray gzip(const QByteArray& bytes) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The same document drawn by Qt SVG straight from its bytes, as straight ARGB.
QImage rendered(const QByteArray& document, int side) {
    QSvgRenderer renderer(document);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

int largest_difference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Pixels part way between transparent and opaque: the width of every edge, summed.
int soft_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            count += alpha > 16 && alpha < 239;
        }
    }
    return count;
}

bool has_green(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qGreen(pixel) > 128 && qRed(pixel) < 64 && qAlpha(pixel) > 0) {
                return true;
            }
        }
    }
    return false;
}

class VectorPictureTest : public testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The icon's images for a picture file holding bytes.
    std::vector<QImage> icon_of(const QByteArray& bytes, const QString& name = "logo.svg") {
        const QString picture = write_bytes(path(name), bytes);
        const QString icon = path(QStringLiteral("icone.ico"));
        image_to_ico(to_path(picture), to_path(icon));
        return icon_images(icon);
    }

    QTemporaryDir dir_;
};

TEST_F(VectorPictureTest, EachSizeIsDrawnFromTheVector) {
    const std::vector<QImage> images = icon_of(LOGO);
    ASSERT_EQ(images.size(), 6u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = kestrix::ICON_SIZES[i];
        SCOPED_TRACE(side);
        ASSERT_EQ(images[i].size(), QSize(side, side));
        EXPECT_LE(largest_difference(images[i], rendered(LOGO, side)), 2);
    }
    // The old road, drawn once at 32 and enlarged: every edge spread over several pixels.
    const QImage enlarged = kestrix::resample_lanczos(rendered(LOGO, 32), QSize(256, 256))
                                .convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(soft_pixels(images[0]) * 3, soft_pixels(enlarged));
}

TEST_F(VectorPictureTest, StretchedToTheSquareAndReadFromSvgz) {
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("metades.svg"), HALVES},
                                      std::pair{QStringLiteral("metades.svgz"), gzip(HALVES)},
                                      std::pair{QStringLiteral("sem_nome.png"), HALVES}}) {
        SCOPED_TRACE(name.toStdString());
        const QImage big = icon_of(bytes, name).front();
        for (const int y : {0, 128, 255}) {
            for (const int x : {0, 120}) {
                EXPECT_EQ(big.pixel(x, y), qRgb(255, 0, 0));
                EXPECT_EQ(big.pixel(255 - x, y), qRgb(0, 0, 255));
            }
        }
    }
}

struct HostileCase {
    const char* name;
    // The picture's bytes, given the test's folder.
    std::function<QByteArray(const QString& dir)> bytes;
    // Part of the failure text, or null when an icon is written.
    const char* failure;
};

void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.name;
}

class HostileSvgTest : public VectorPictureTest, public testing::WithParamInterface<HostileCase> {};

// Every hostile document ends in a refusal or in an icon whose left half is the red the document
// draws, with nothing read from outside (outside, everything is green).
TEST_P(HostileSvgTest, EndsWithTextOrIconAndReadsNothingOutside) {
    const HostileCase& row = GetParam();
    const QString green = dir_.filePath(QStringLiteral("verde.png"));
    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(qRgb(0, 255, 0));
    write_bytes(green, encoded(outside, "png"));
    write_bytes(dir_.filePath(QStringLiteral("verde.css")), "rect { fill: lime }");
    write_bytes(dir_.filePath(QStringLiteral("outro.svg")),
                svg(32, 32, "<rect id='a' width='32' height='32' fill='lime'/>"));
#ifndef _WIN32
    ASSERT_EQ(
        mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);
#endif

    if (row.failure != nullptr) {
        try {
            icon_of(row.bytes(dir_.path()));
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(row.failure), std::string::npos)
                << failure.what();
        }
        return;
    }
    const std::vector<QImage> images = icon_of(row.bytes(dir_.path()));
    ASSERT_EQ(images.size(), 6u);
    for (const QImage& image : images) {
        EXPECT_EQ(image.pixel(image.width() / 4, image.height() / 2), qRgb(255, 0, 0));
        EXPECT_FALSE(has_green(image));
    }
}

// The left half of a 32 x 32 document.
const QByteArray RED_LEFT = "<rect width='16' height='32' fill='red'/>";

QByteArray with_image(const QString& href) {
    return svg(32, 32,
               RED_LEFT + "<image x='16' width='16' height='32' xlink:href='" + href.toUtf8() +
                   "'/><image x='16' width='16' height='32' href='" + href.toUtf8() + "'/>");
}

QByteArray entity_bomb() {
    QByteArray dtd = "<!DOCTYPE svg [<!ENTITY a0 'ha'>";
    for (int i = 1; i < 10; ++i) {
        const QByteArray previous = "&a" + QByteArray::number(i - 1) + ";";
        dtd += "<!ENTITY a" + QByteArray::number(i) + " '" + previous.repeated(10) + "'>";
    }
    return "<?xml version='1.0'?>" + dtd + "]>" + svg(32, 32, RED_LEFT + "<desc>&a9;</desc>");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileSvgTest,
    testing::Values(
        HostileCase{"HugeCanvas",
                    [](const QString&) {
                        return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' "
                                          "width='200000' height='200000'>"
                                          "<rect width='100000' height='200000' fill='red'/>"
                                          "</svg>");
                    },
                    nullptr},
        HostileCase{"EntityBomb", [](const QString&) { return entity_bomb(); },
                    "entidades XML que se expandem demais"},
        HostileCase{"AbsolutePath",
                    [](const QString& dir) { return with_image(dir + "/verde.png"); }, nullptr},
        HostileCase{"FileUrl",
                    [](const QString& dir) { return with_image("file://" + dir + "/verde.png"); },
                    nullptr},
        HostileCase{"RelativePath", [](const QString&) { return with_image("verde.png"); },
                    nullptr},
        // Reading it would block for ever.
        HostileCase{"Fifo", [](const QString& dir) { return with_image(dir + "/fifo.png"); },
                    nullptr},
        HostileCase{"SvgInDataUri",
                    [](const QString& dir) {
                        return with_image(
                            "data:image/svg+xml;base64," +
                            QString::fromLatin1(with_image(dir + "/verde.png").toBase64()));
                    },
                    nullptr},
        HostileCase{"OtherDocument",
                    [](const QString& dir) {
                        return svg(32, 32,
                                   RED_LEFT + "<use xlink:href='" + dir.toUtf8() +
                                       "/outro.svg#a'/><use href='outro.svg#a'/>");
                    },
                    nullptr},
        HostileCase{"StyleSheets",
                    [](const QString& dir) {
                        return "<?xml-stylesheet type=\"text/css\" href=\"" + dir.toUtf8() +
                               "/verde.css\"?>" +
                               svg(32, 32,
                                   "<style>@import url('" + dir.toUtf8() + "/verde.css');</style>" +
                                       RED_LEFT);
                    },
                    nullptr},
        HostileCase{"ExternalEntity",
                    [](const QString& dir) {
                        return "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file://" + dir.toUtf8() +
                               "/outro.svg'>]>" + svg(32, 32, RED_LEFT + "<desc>&x;</desc>");
                    },
                    nullptr},
        HostileCase{
            "OversizeFile",
            [](const QString&) { return svg(32, 32, RED_LEFT + QByteArray(16 << 20, ' ')); },
            "passa do limite de 16 MiB"},
        HostileCase{
            "GzipBomb",
            [](const QString&) { return gzip(svg(32, 32, RED_LEFT + QByteArray(17 << 20, ' '))); },
            "se expande além do limite de 16 MiB"},
        HostileCase{
            "HugeEmbeddedPicture",
            [](const QString&) {
                // A PNG header claiming 20000 x 20000 pixels, twice: 3.2 GB decoded.
                QImage small(1, 1, QImage::Format_RGB32);
                QByteArray png = encoded(small, "png");
                png.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));
                const uLong crc =
                    crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17);
                png.replace(29, 4,
                            QByteArray::fromHex(
                                QByteArray::number(quint32(crc), 16).rightJustified(8, '0')));
                return with_image("data:image/png;base64," + QString::fromLatin1(png.toBase64()));
            },
            "passam do limite de 1 GiB"},
        // Without a GUI application Qt would abort on the first letter.
        HostileCase{"TextWithoutGui",
                    [](const QString&) { return svg(32, 32, RED_LEFT + "<text>Kx</text>"); },
                    "contém texto"}));

TEST_F(VectorPictureTest, EmbeddedRasterPicturesStay) {
    QImage inside(8, 8, QImage::Format_RGB32);
    inside.fill(qRgb(0, 255, 0));
    const QImage big = icon_of(with_image("data:image/png;base64," +
                                          QString::fromLatin1(encoded(inside, "png").toBase64())))
                           .front();
    EXPECT_EQ(big.pixel(64, 128), qRgb(255, 0, 0));
    EXPECT_EQ(big.pixel(192, 128), qRgb(0, 255, 0));
}

TEST_F(VectorPictureTest, ReadAsPixelsAtTheDeclaredSizeWithinTheLimit) {
    const QImage pixels = kestrix::read_picture(to_path(write_bytes(path("m.svg"), HALVES)));
    ASSERT_EQ(pixels.size(), QSize(64, 16));
    EXPECT_EQ(pixels.pixel(31, 8), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(32, 8), qRgb(0, 0, 255));
    const QString huge =
        write_bytes(path("enorme.svg"),
                    "<svg xmlns='http://www.w3.org/2000/svg' width='200000' height='200000'/>");
    EXPECT_THROW(kestrix::read_picture(to_path(huge)), Failure);
}

// 32 x 32, red on the left half, transparent on the right: shown at 176 x 176 (176 / 32 = 5.5),
// each board square of 16 picture pixels 88 pixels wide.
TEST_F(VectorPictureTest, PreviewDrawsTheVectorOverTheBoard) {
    const QString file = write_bytes(path("p.svg"), svg(32, 32, RED_LEFT));
    const kestrix::Picture picture = kestrix::read_picture_or_vector(to_path(file));
    EXPECT_EQ(kestrix::picture_size(picture), QSize(32, 32));
    const QImage preview = kestrix::preview_image(picture);
    ASSERT_EQ(preview.size(), QSize(176, 176));
    EXPECT_EQ(preview.pixel(40, 100), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(100, 10), qRgb(0x1e, 0x1e, 0x2e));  // square (1, 0): odd
    EXPECT_EQ(preview.pixel(170, 100), qRgb(0x2a, 0x2a, 0x3a)); // square (1, 1): even
    EXPECT_EQ(preview.pixel(100, 87), qRgb(0x1e, 0x1e, 0x2e));
    EXPECT_EQ(preview.pixel(100, 88), qRgb(0x2a, 0x2a, 0x3a));
}

TEST_F(VectorPictureTest, PreviewOfAWideVectorTouchesTheBox) {
    const QString file = write_bytes(path("w.svg"), HALVES);
    const QImage preview = kestrix::preview_image(kestrix::read_picture_or_vector(to_path(file)));
    // min(640 / 64, 176 / 16) = 10.
    ASSERT_EQ(preview.size(), QSize(640, 160));
    EXPECT_EQ(preview.pixel(319, 80), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(320, 80), qRgb(0, 0, 255));
}

} // namespace
