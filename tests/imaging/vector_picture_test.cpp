/*
 * Checks how SVG documents become icons, previews and plain pixels. Documents are built in memory
 * or read from the data folder, written to the test's own folder and converted, and chosen pixels
 * are compared with values worked out from the geometry or with Qt SVG's drawing of a document.
 * Other tests call rewritten_svg or VectorPicture directly and look at the text written or at the
 * names of what is left out. Pixel positions in the tables are in the 256 pixel image, the first
 * of an icon's six, so one unit of a 32 x 32 document is 8 pixels there.
 */
#include "failure.h"
#include "image_to_ico.h"
#include "in_temp_folder.h"
#include "lanczos.h"
#include "path_text.h"
#include "picture.h"
#include "picture_files.h"
#include "preview_image.h"
#include "svg_rewrite.h"
#include "svg_tree.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <QVersionNumber>

#include <algorithm>
#include <cmath>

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

// The body goes in as it stands, with no escaping. Both namespaces are declared so that a body may
// write its references as href or as xlink:href; without the second, an xlink prefix would make
// the document ill-formed.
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

// Packs bytes as a whole gzip file in one call, the form an svgz file has.
QByteArray gzip(const QByteArray& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib ones.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings given to deflateInit2, so it is asked for after that call.
    // A buffer of this size lets the single deflate call with Z_FINISH reach the end of the
    // stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    // zlib declares its input pointer without const but only reads through it, so the caller's
    // bytes stay as they were.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // The bound is larger than what was written; the unused zeros at the end are cut off here.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The same document drawn by Qt SVG straight from its bytes, as straight ARGB.
QImage rendered(const QByteArray& document, int side) {
    QSvgRenderer renderer(document);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, and the renderer paints only where the document has
    // shapes. Without this fill the clear parts would hold leftovers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Given no rectangle, the renderer stretches the document over the whole image, so a 64 x 16
    // document would fill the square as well.
    renderer.render(&painter);
    // The painter must let go of the image before its pixels are converted and the image returned.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Gives the widest gap in a single channel of a single pixel, not a sum: (200, 10, 0, 255) against
// (203, 10, 0, 250) gives 5, from alpha. The loops run over a's size, so b must be at least as
// large.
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
            // The comparison adds 1 or 0, so alphas from 17 to 238 count. The margins at both ends
            // keep nearly clear and nearly opaque pixels out of the edge width.
            count += alpha > 16 && alpha < 239;
        }
    }
    return count;
}

// Looks for any trace of the green that the tests paint into outside files, and stops at the first
// pixel found. The limits are loose so that green blended at an edge or drawn half transparent is
// still caught, while the documents' own pure red and blue are not.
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

// Adds to the temporary folder one path from bytes to icon images: icon_of writes the picture,
// converts it and reads the icon back. A Failure thrown on the way passes through to the test,
// which is how the refusals are seen.
class VectorPictureTest : public InTempFolder {
protected:
    // The icon's images for a picture file holding bytes.
    std::vector<QImage> icon_of(const QByteArray& bytes, const QString& name = "logo.svg") {
        const QString picture = write_bytes(path(name), bytes);
        // The icon has one fixed name, so a test that loops over rows writes to it again on each
        // turn. What a test wants to keep must come from the returned images, not from the file.
        const QString icon = path(QStringLiteral("icone.ico"));
        image_to_ico(to_path(picture), to_path(icon));
        return icon_images(icon);
    }
};

// Each image is compared with Qt's own drawing at that image's side. A difference of 2 leaves room
// for rounding, but not for an edge that was resampled from another size.
TEST_F(VectorPictureTest, EachSizeIsDrawnFromTheVector) {
    const std::vector<QImage> images = icon_of(LOGO);
    // Stops the test on a wrong count, since the loop below uses the same index for the images and
    // for ICON_SIZES.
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
    // Going from 32 to 256 spreads an edge one pixel wide over about 256 / 32 = 8 pixels. Asking
    // for less than a third of the enlarged picture's soft pixels therefore tells the two roads
    // apart with room to spare.
    EXPECT_LT(soft_pixels(images[0]) * 3, soft_pixels(enlarged));
}

// The 64 x 16 document must fill the square, with its colours meeting at column 128. Samples in
// the first, middle and last rows would show empty bands if the shape were kept instead.
TEST_F(VectorPictureTest, StretchedToTheSquareAndReadFromSvgz) {
    // The same halves come as plain text, as gzip, and as SVG text under a png name. The last row
    // shows that the content decides how a picture is read, not the extension.
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("metades.svg"), HALVES},
                                      std::pair{QStringLiteral("metades.svgz"), gzip(HALVES)},
                                      std::pair{QStringLiteral("sem_nome.png"), HALVES}}) {
        SCOPED_TRACE(name.toStdString());
        const QImage big = icon_of(bytes, name).front();
        for (const int y : {0, 128, 255}) {
            for (const int x : {0, 120}) {
                // Columns 0 and 120 must be red, and their mirror images 255 and 135 blue. The
                // pixels nearest the border are left out, as they may be blended.
                EXPECT_EQ(big.pixel(x, y), qRgb(255, 0, 0));
                EXPECT_EQ(big.pixel(255 - x, y), qRgb(0, 0, 255));
            }
        }
    }
}

// One row of the hostile suite. The document is made by a function because several need the path
// of the test's folder, which exists only once the test runs, and because the largest need 16 MiB
// or more that no other test should hold.
struct HostileCase {
    const char* name;
    // The picture's bytes, given the test's folder.
    std::function<QByteArray(const QString& dir)> bytes;
    // Part of the failure text, or null when an icon is written.
    const char* failure;
};

// GoogleTest finds this function through the type's namespace and calls it when it prints a
// parameter. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.name;
}

// Joins the fixture, for its folder and icon_of, with the parameter interface that TEST_P needs
// for GetParam.
class HostileSvgTest : public VectorPictureTest, public testing::WithParamInterface<HostileCase> {};

// Every hostile document ends in a refusal or in an icon whose left half is the red the document
// draws, with nothing read from outside (outside, everything is green).
TEST_P(HostileSvgTest, EndsWithTextOrIconAndReadsNothingOutside) {
    const HostileCase& row = GetParam();
    // From here to the FIFO, the folder is filled with what the documents will name: a picture, a
    // style sheet and another SVG, each of which would bring green into the icon if it were read.
    // They must exist before the conversion, or a missing file would look the same as one left
    // unread.
    const QString green = path(QStringLiteral("verde.png"));
    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(qRgb(0, 255, 0));
    write_bytes(green, encoded(outside, "png"));
    write_bytes(path(QStringLiteral("verde.css")), "rect { fill: lime }");
    write_bytes(path(QStringLiteral("outro.svg")),
                svg(32, 32, "<rect id='a' width='32' height='32' fill='lime'/>"));
#ifndef _WIN32
    // A FIFO with no writer holds up whoever opens it for reading, so a conversion that touched it
    // would hang and not merely fail. Windows has no mkfifo; there the Fifo row names a path at
    // which the test has made nothing.
    ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("fifo.png"))).constData(), 0600), 0);
#endif

    if (row.failure != nullptr) {
        try {
            // The document is both built and converted inside the try. An exception of a type
            // other than Failure is not caught here, and GoogleTest reports it as a failed test.
            icon_of(row.bytes(path()));
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            // Only a part of the message is looked for, so the words around it may change without
            // touching the table.
            EXPECT_NE(std::string(failure.what()).find(row.failure), std::string::npos)
                << failure.what();
        }
        return;
    }
    const std::vector<QImage> images = icon_of(row.bytes(path()));
    ASSERT_EQ(images.size(), 6u);
    for (const QImage& image : images) {
        // A quarter across and half way down is the middle of the red half at any side, for
        // example (64, 128) at 256. qRgb carries alpha 255, so the pixel has to be opaque as well
        // as red.
        EXPECT_EQ(image.pixel(image.width() / 4, image.height() / 2), qRgb(255, 0, 0));
        EXPECT_FALSE(has_green(image));
    }
}

// The left half of a 32 x 32 document.
const QByteArray RED_LEFT = "<rect width='16' height='32' fill='red'/>";

// Names the same picture twice, through xlink:href and through href, because a check on only one
// of the attributes would let the other through. Both images lie on the right half, so the red
// half stays readable whatever becomes of them. The reference goes unescaped between single quotes
// and must not contain one.
QByteArray with_image(const QString& href) {
    return svg(32, 32,
               RED_LEFT + "<image x='16' width='16' height='32' xlink:href='" + href.toUtf8() +
                   "'/><image x='16' width='16' height='32' href='" + href.toUtf8() + "'/>");
}

// Each entity holds ten of the one before. The first is two letters long, a1 is 20, a2 is 200, and
// a9 comes to 2 * 10^9 letters from a document of less than a kilobyte.
QByteArray entity_bomb() {
    QByteArray dtd = "<!DOCTYPE svg [<!ENTITY a0 'ha'>";
    for (int i = 1; i < 10; ++i) {
        const QByteArray previous = "&a" + QByteArray::number(i - 1) + ";";
        dtd += "<!ENTITY a" + QByteArray::number(i) + " '" + previous.repeated(10) + "'>";
    }
    return "<?xml version='1.0'?>" + dtd + "]>" + svg(32, 32, RED_LEFT + "<desc>&a9;</desc>");
}

// use elements, each copying the one before it, the first a red left half.
QByteArray use_chain(int length) {
    // The chain has length copies on top of the rectangle: with 300, u300 copies u299 and so on
    // down to u0. None of them is inside defs, so every link is also drawn in its own right.
    QByteArray body = "<rect id='u0' width='16' height='32' fill='red'/>";
    for (int i = 1; i <= length; ++i) {
        body += "<use id='u" + QByteArray::number(i) + "' xlink:href='#u" +
                QByteArray::number(i - 1) + "'/>";
    }
    return svg(32, 32, body);
}

// Level 1 holds 10 copies of the rectangle, level 2 holds 100, and level 9 holds 10^9. The text
// itself has only 104 elements, far below the bound of 20000, so the bound is reached only when
// copies are counted as the elements they stand for.
QByteArray copies_of_copies() {
    QByteArray body = "<defs><rect id='c0' width='1' height='1'/>";
    for (int level = 1; level < 10; ++level) {
        body += "<g id='c" + QByteArray::number(level) + "'>" +
                ("<use xlink:href='#c" + QByteArray::number(level - 1) + "'/>").repeated(10) +
                "</g>";
    }
    return svg(32, 32, body + "</defs>" + RED_LEFT + "<use xlink:href='#c9'/>");
}

// Rows with a null failure must end in an icon, the others in a Failure with the text given.
// Several rows sit just past a bound, 20001 elements against 20000 for example, so moving a bound
// means moving its row and its text together.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileSvgTest,
    testing::Values(
        HostileCase{"HugeCanvas",
                    [](const QString&) {
                        // At its declared size this canvas would need 200000 * 200000 * 4 bytes,
                        // or 160 GB. An icon is still expected, because the drawing is made at the
                        // icon's sizes and not at the document's.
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
                        // The document inside the data URI has image elements of its own that name
                        // the green file. What is not read for the outer document must not be read
                        // for the inner one either.
                        return with_image(
                            "data:image/svg+xml;base64," +
                            QString::fromLatin1(with_image(dir + "/verde.png").toBase64()));
                    },
                    nullptr},
        HostileCase{"OtherDocument",
                    [](const QString& dir) {
                        // The other document's rectangle is lime over the full 32 x 32, so
                        // following either reference would cover the red half too. One reference
                        // is an absolute path, the other is relative.
                        return svg(32, 32,
                                   RED_LEFT + "<use xlink:href='" + dir.toUtf8() +
                                       "/outro.svg#a'/><use href='outro.svg#a'/>");
                    },
                    nullptr},
        HostileCase{"StyleSheets",
                    [](const QString& dir) {
                        // Two ways to ask for the same sheet: a processing instruction ahead of
                        // the root element, and an @import within a style element. Its rule would
                        // turn the red rectangle lime.
                        return "<?xml-stylesheet type=\"text/css\" href=\"" + dir.toUtf8() +
                               "/verde.css\"?>" +
                               svg(32, 32,
                                   "<style>@import url('" + dir.toUtf8() + "/verde.css');</style>" +
                                       RED_LEFT);
                    },
                    nullptr},
        HostileCase{"ExternalEntity",
                    [](const QString& dir) {
                        // The entity points at a file and is used in a desc, which draws nothing.
                        // The red half must come out whatever the entity gives.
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
                // Starts from a real one-pixel PNG, so the signature, chunk layout and remaining
                // header fields are right and only the size has to be changed. The pixel's colour
                // plays no part.
                QByteArray png = encoded(small, "png");
                // A PNG opens with 8 bytes of signature, 4 of length and 4 of chunk type, so width
                // and height begin at byte 16 as two big-endian numbers. 0x4e20 is 20000.
                png.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));
                // The header chunk's checksum covers its 4 type bytes and 13 data bytes, 17 in all
                // from byte 12. It must be worked out again after the size changes, or a reader
                // could reject the file as damaged before it looks at the size.
                const uLong crc =
                    crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17);
                // The checksum follows the data at 12 + 17 = 29. The hexadecimal text is padded to
                // eight digits, since a number with leading zeros would otherwise give fewer than
                // four bytes and shift the rest of the file.
                png.replace(29, 4,
                            QByteArray::fromHex(
                                QByteArray::number(quint32(crc), 16).rightJustified(8, '0')));
                return with_image("data:image/png;base64," + QString::fromLatin1(png.toBase64()));
            },
            "passam do limite de 1 GiB"},
        // Without a GUI application Qt would abort on the first letter.
        HostileCase{"TextWithoutGui",
                    [](const QString&) { return svg(32, 32, RED_LEFT + "<text>Kx</text>"); },
                    "contém texto"},
        // Qt SVG draws each copy by recursion: deep enough, it overflows its stack.
        HostileCase{"UseChain", [](const QString&) { return use_chain(300); }, "256 níveis"},
        HostileCase{"DeepNesting",
                    [](const QString&) {
                        // Here the depth is in the text itself, 300 groups with no reference among
                        // them, and it meets the same bound of 256 levels as the chain of copies.
                        return svg(32, 32,
                                   QByteArray("<g>").repeated(300) + RED_LEFT +
                                       QByteArray("</g>").repeated(300));
                    },
                    "256 níveis"},
        // Each copy's reference is absent: the rest is drawn.
        HostileCase{"UseLoop",
                    [](const QString&) {
                        // Neither group names itself; the loop closes only by way of the other.
                        // The red rectangle stands outside both groups and must be drawn.
                        return svg(32, 32,
                                   RED_LEFT + "<g id='a'><use xlink:href='#b'/></g>"
                                              "<g id='b'><use xlink:href='#a'/></g>");
                    },
                    nullptr},
        // Ten copies of ten copies, nine times over: a billion rectangles from a few lines.
        HostileCase{"CopiesOfCopies", [](const QString&) { return copies_of_copies(); },
                    "20000 elementos"},
        // Each viewport clips what it holds; all drawn within seconds.
        HostileCase{"ManyNestedViewports",
                    [](const QString&) {
                        // Each rectangle is 32 wide in a viewport of 16, so each viewport has
                        // something to clip. At two elements a viewport the document has about
                        // 4000, well inside the bound on elements.
                        return svg(32, 32,
                                   RED_LEFT + QByteArray("<svg width='16' height='16'><rect "
                                                         "width='32' height='32' fill='red'/>"
                                                         "</svg>")
                                                  .repeated(2000));
                    },
                    nullptr},
        // One path of 2,500 lines in dashes of 0.013: gigabytes in Qt's stroker, drawn solid.
        HostileCase{"TinyDashesAlongALongPath",
                    [](const QString&) {
                        // Apart from the first, the lines run to and fro between x = 0 and x = 32
                        // at y = 28. That makes about 2500 * 32 = 80,000 units, and with a dash
                        // every 0.026 about three million dashes. At the pixel the test reads, (8,
                        // 16) in document units, no blue passes, so red there still holds.
                        QByteArray path = "M0 0";
                        for (int line = 1; line <= 2500; ++line) {
                            path += " L" + QByteArray::number(line % 2 * 32) + " 28";
                        }
                        return svg(32, 32,
                                   RED_LEFT + "<path d='" + path +
                                       "' fill='none' stroke='blue' stroke-width='2' "
                                       "stroke-dasharray='0.013'/>");
                    },
                    nullptr},
        HostileCase{"ManyElements",
                    [](const QString&) {
                        // The repeated rectangles alone are one past the bound, before the root
                        // and the red half are counted.
                        return svg(32, 32,
                                   RED_LEFT +
                                       QByteArray("<rect width='1' height='1'/>").repeated(20001));
                    },
                    "20000 elementos"},
        // A thousand rules for each of a thousand elements: a million selectors tried.
        HostileCase{"StyleRulesTimesElements",
                    [](const QString&) {
                        // Neither number is large alone: 1001 rules, and 1003 elements with the
                        // root, the style and the rectangle. It is their product, just over a
                        // million, that has to be refused.
                        return svg(32, 32,
                                   "<style>" + QByteArray("* { stroke-width: 1 }").repeated(1001) +
                                       "</style>" + RED_LEFT + QByteArray("<g/>").repeated(1000));
                    },
                    "regras de estilo demais"},
        HostileCase{"ManyTextSpans",
                    [](const QString&) {
                        // This row and the next two expect the message to name a bound on text,
                        // while TextWithoutGui expects plain text to be refused. The bounds have
                        // to be reported ahead of that refusal for these rows to hold.
                        return svg(32, 32,
                                   RED_LEFT + "<text>" +
                                       QByteArray("<tspan>a</tspan>").repeated(2001) + "</text>");
                    },
                    "2000 trechos de texto"},
        HostileCase{"LongText",
                    [](const QString&) {
                        return svg(32, 32,
                                   RED_LEFT + "<text>" + QByteArray(50001, 'a') + "</text>");
                    },
                    "50000 caracteres de texto"},
        // An entity of 4,000 letters used 13 times: small as a file, 52,000 letters drawn.
        HostileCase{"TextFromEntities",
                    [](const QString&) {
                        return "<!DOCTYPE svg [<!ENTITY w '" + QByteArray(4000, 'a') + "'>]>" +
                               svg(32, 32,
                                   RED_LEFT + "<text>" + QByteArray("&w;").repeated(13) +
                                       "</text>");
                    },
                    "50000 caracteres de texto"},
        HostileCase{"ManyStops",
                    [](const QString&) {
                        // Stops have a bound of their own: 10001 of them are far from the 20000
                        // allowed for elements in general.
                        return svg(
                            32, 32,
                            "<linearGradient id='g'>" +
                                QByteArray("<stop offset='0' stop-color='red'/>").repeated(10001) +
                                "</linearGradient><rect width='16' height='32' "
                                "fill='url(#g)'/>");
                    },
                    "10000 paradas de gradiente"}));

// The counterpart of the hostile rows: a raster picture carried inside the document reads nothing
// from outside, so it must be drawn, green on the right half, and not dropped along with the
// references to files.
TEST_F(VectorPictureTest, EmbeddedRasterPicturesStay) {
    QImage inside(8, 8, QImage::Format_RGB32);
    inside.fill(qRgb(0, 255, 0));
    const QImage big = icon_of(with_image("data:image/png;base64," +
                                          QString::fromLatin1(encoded(inside, "png").toBase64())))
                           .front();
    EXPECT_EQ(big.pixel(64, 128), qRgb(255, 0, 0));
    EXPECT_EQ(big.pixel(192, 128), qRgb(0, 255, 0));
}

// The picture is read here at its declared 64 x 16, without the icon's stretching. Columns 31 and
// 32 stand on either side of the colours' border and must both be pure, so the drawing has to fall
// exactly on the pixel grid.
TEST_F(VectorPictureTest, ReadAsPixelsAtTheDeclaredSizeWithinTheLimit) {
    const QImage pixels = kestrix::read_raster_picture(to_path(write_bytes(path("m.svg"), HALVES)));
    ASSERT_EQ(pixels.size(), QSize(64, 16));
    EXPECT_EQ(pixels.pixel(31, 8), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(32, 8), qRgb(0, 0, 255));
    const QString huge =
        write_bytes(path("enorme.svg"),
                    "<svg xmlns='http://www.w3.org/2000/svg' width='200000' height='200000'/>");
    // HugeCanvas gives an icon from the same size, but here the pixels would have to be held at
    // the declared 200000 x 200000, so a Failure is the right end.
    EXPECT_THROW(kestrix::read_raster_picture(to_path(huge)), Failure);
}

// 32 x 32, red on the left half, transparent on the right: shown at 176 x 176 (176 / 32 = 5.5),
// each board square of 16 picture pixels 88 pixels wide.
TEST_F(VectorPictureTest, PreviewDrawsTheVectorOverTheBoard) {
    const QString file = write_bytes(path("p.svg"), svg(32, 32, RED_LEFT));
    const kestrix::Picture picture = kestrix::read_picture(to_path(file));
    EXPECT_EQ(kestrix::picture_size(picture), QSize(32, 32));
    const QImage preview = kestrix::preview_image(picture);
    ASSERT_EQ(preview.size(), QSize(176, 176));
    // Column 40 is inside the red half, which ends at 32 / 2 * 5.5 = 88. The remaining samples lie
    // to the right of it, where the picture is transparent and the board shows through.
    EXPECT_EQ(preview.pixel(40, 100), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(100, 10), qRgb(0x1e, 0x1e, 0x2e));  // square (1, 0): odd
    EXPECT_EQ(preview.pixel(170, 100), qRgb(0x2a, 0x2a, 0x3a)); // square (1, 1): even
    // Rows 87 and 88 are the last of one board square and the first of the next, which pins the
    // border to 16 * 5.5 = 88 exactly.
    EXPECT_EQ(preview.pixel(100, 87), qRgb(0x1e, 0x1e, 0x2e));
    EXPECT_EQ(preview.pixel(100, 88), qRgb(0x2a, 0x2a, 0x3a));
}

TEST_F(VectorPictureTest, PreviewOfAWideVectorTouchesTheBox) {
    const QString file = write_bytes(path("w.svg"), HALVES);
    const QImage preview = kestrix::preview_image(kestrix::read_picture(to_path(file)));
    // min(640 / 64, 176 / 16) = 10.
    ASSERT_EQ(preview.size(), QSize(640, 160));
    // The colours meet at 32 * 10 = 320, so the two columns beside that border must be pure and
    // unblended.
    EXPECT_EQ(preview.pixel(319, 80), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(320, 80), qRgb(0, 0, 255));
}

// SVG_DATA_DIR has to be defined by the build as a string literal: it is joined to the slash at
// compile time, which works with neither a variable nor an unquoted path.
QString data_file(const char* name) {
    return QStringLiteral(SVG_DATA_DIR "/") + QLatin1StringView(name);
}

// A file that cannot be opened gives an empty array and no message, so after a wrong name the test
// goes on with an empty document.
QByteArray data_bytes(const char* name) {
    QFile file(data_file(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The match is exact, with no tolerance. Sample points must therefore lie well inside a shape,
// away from edges where antialiasing mixes colours.
bool is_red(QRgb pixel) {
    return qAlpha(pixel) == 255 && qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

// Each of red is opaque red in image, each of clear transparent.
void expect_red_and_clear(const QImage& image, const std::vector<QPoint>& red,
                          const std::vector<QPoint>& clear) {
    // These are expectations and not assertions, so one run reports every wrong point with its
    // coordinates instead of stopping at the first.
    for (const QPoint point : red) {
        EXPECT_TRUE(is_red(image.pixel(point))) << point.x() << ", " << point.y();
    }
    for (const QPoint point : clear) {
        EXPECT_EQ(qAlpha(image.pixel(point)), 0) << point.x() << ", " << point.y();
    }
}

// aspect.svg: a 100 x 100 picture whose view box is 200 x 100, a circle of radius 50 at its
// centre. At 256 px one unit of the view box is 1.28 px when it is laid in whole (meet), 2.56 px
// when it covers the picture (slice).
TEST_F(VectorPictureTest, ViewBoxLaidInAsPreserveAspectRatioSays) {
    // The default row, worked through: the 200 x 100 box is laid in at 256 x 128, from y = 64 to
    // 192, and the circle has centre (128, 128) and radius 50 * 1.28 = 64. The point (128, 70) is
    // 58 from the centre and red, while (128, 58) is 70 away and clear. The other rows move or
    // scale that circle and pick points on both sides of its new edge.
    const struct {
        const char* aspect; // none: the document's own attribute, the default
        std::vector<QPoint> red;
        std::vector<QPoint> clear;
    } rows[] = {
        // Centred, 128 px across: a circle from 64 to 192 both ways.
        {nullptr, {{128, 70}, {70, 128}, {186, 128}}, {{128, 58}, {128, 198}, {20, 20}}},
        // At the top: centre (128, 64).
        {"xMinYMin meet", {{128, 10}, {128, 120}}, {{128, 140}, {10, 10}}},
        // At the bottom.
        {"xMidYMax", {{128, 250}, {128, 136}}, {{128, 116}}},
        // The middle 100 units of the box fill the picture: the circle reaches each edge.
        {"xMidYMid slice", {{128, 4}, {4, 128}, {128, 251}}, {{4, 4}, {251, 251}}},
        // Stretched as the box is, half as wide: an ellipse from 64 to 192 across, 0 to 256 down.
        {"none", {{128, 4}, {128, 251}, {70, 128}}, {{40, 128}, {10, 10}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.aspect != nullptr ? row.aspect : "default");
        QByteArray document = data_bytes("aspect.svg");
        if (row.aspect != nullptr) {
            // Puts the attribute in front of viewBox. The replacement acts on every match, so
            // aspect.svg must contain the text "viewBox=" once, and must have no
            // preserveAspectRatio of its own, as a repeated attribute is not well-formed XML.
            document.replace("viewBox=",
                             "preserveAspectRatio='" + QByteArray(row.aspect) + "' viewBox=");
        }
        const QImage big = icon_of(document).front();
        expect_red_and_clear(big, row.red, row.clear);
    }
}

// The same icon as the documents written the way Qt reads them, drawn by Qt directly.
TEST_F(VectorPictureTest, DefinitionsAndColoursDrawnAsTheirCorrectedDocuments) {
    const struct {
        const char* name;
        const char* corrected;
    } rows[] = {{"definitions_outside_defs.svg", "definitions_in_defs.svg"},
                {"colours.svg", "colours_plain.svg"}};
    // The icon of each document is held against Qt's plain drawing of its corrected twin. That
    // proves something only if Qt draws the two differently when left to itself, which the two
    // checks after the loop establish.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage big = icon_of(data_bytes(row.name)).front();
        EXPECT_LE(largest_difference(big, rendered(data_bytes(row.corrected), 256)), 2);
    }
    // Drawn raw, the definitions would cover the picture and the colours turn black.
    EXPECT_GT(largest_difference(rendered(data_bytes("definitions_outside_defs.svg"), 256),
                                 rendered(data_bytes("definitions_in_defs.svg"), 256)),
              200);
    EXPECT_GT(largest_difference(rendered(data_bytes("colours.svg"), 256),
                                 rendered(data_bytes("colours_plain.svg"), 256)),
              200);
}

// Qt SVG 6.7 and later (the Windows build's 6.8) draw masks, patterns, markers, symbols and the
// filter primitives merge, colour matrix, Gaussian blur, offset, composite and flood; no version
// draws a clipPath, blend modes, CSS filter functions, context paints, an image's aspect or an
// embedded SVG. What is announced follows the version running, and only what changes the picture.
TEST_F(VectorPictureTest, WhatIsNotDrawnIsNamed) {
    // qVersion gives the version of the library loaded at run time, not that of the headers
    // compiled against. The one that runs is the one whose drawing counts.
    const bool newer =
        QVersionNumber::fromString(QString::fromLatin1(qVersion())) >= QVersionNumber(6, 7);
    // Left open on purpose: each row adds its own attributes and closes the tag.
    const QByteArray box = "<rect width='32' height='32' ";
    // Twice as wide as high, so laying it into a square box by the default aspect leaves bands at
    // top and bottom, while stretching fills the box. Only preserveAspectRatio='none' asks for the
    // stretching, and that image has nothing to announce.
    QImage wide(8, 4, QImage::Format_RGB32);
    wide.fill(qRgb(0, 255, 0));
    const QByteArray wide_png = "data:image/png;base64," + encoded(wide, "png").toBase64();
    // The rows with empty lists matter as much as the others: a definition that is not used, a
    // filter with an empty region, or a clip that cuts nothing must not be announced. The clip
    // from x = -1, 40 wide and 100% high, reaches from -1 to 39 across and covers the 32 units of
    // the picture.
    const struct {
        const char* name;
        QByteArray document;
        // The lists are compared with their order. In the last row the symbol is written first and
        // the clip path last, yet clipPath is expected first and symbol last, so the order is the
        // announcer's own and not the document's.
        QStringList before_6_7;
        QStringList from_6_7;
    } rows[] = {
        {"plain", svg(32, 32, RED_LEFT), {}, {}},
        {"clip", data_bytes("clip.svg"), {"clipPath"}, {"clipPath"}},
        {"filter of a blur", data_bytes("filter.svg"), {"filter"}, {}},
        {"filter of a turbulence",
         svg(32, 32,
             "<filter id='f'><feTurbulence baseFrequency='0.1'/></filter>" + box +
                 "filter='url(#f)'/>"),
         {"filter"},
         {"filter"}},
        {"filter whose region is empty",
         svg(32, 32,
             "<filter id='f' width='0'><feTurbulence/></filter>" + box + "filter='url(#f)'/>"),
         {},
         {}},
        {"clip path covering the viewport, and the bounding box",
         svg(32, 32,
             "<clipPath id='a'><rect x='-1' width='40' height='100%'/></clipPath>"
             "<clipPath id='b' clipPathUnits='objectBoundingBox'><rect width='1' height='1'/>"
             "</clipPath>" +
                 box + "clip-path='url(#a)'/>" + box + "clip-path='url(#b)'/>"),
         {},
         {}},
        {"unused definitions", data_bytes("definitions_outside_defs.svg"), {}, {}},
        {"mask", svg(32, 32, "<mask id='m'/>" + box + "mask='url(#m)'/>"), {"mask"}, {}},
        {"pattern from a style sheet",
         svg(32, 32, "<style>.a { fill: url(#p) }</style><pattern id='p'/>" + box + "class='a'/>"),
         {"pattern"},
         {}},
        {"marker in a style attribute",
         svg(32, 32, "<marker id='k'/><path d='M0 0L9 9' style='marker-end:url( \"#k\")'/>"),
         {"marker"},
         {}},
        {"symbol", svg(32, 32, "<symbol id='s'/><use xlink:href='#s'/>"), {"symbol"}, {}},
        {"blend mode, CSS filter, context paint",
         svg(32, 32,
             "<style>rect { mix-blend-mode: multiply }</style>" + box +
                 "style='filter: blur(2px)'/><path d='M0 0L9 9' stroke='context-stroke'/>"),
         {"mix-blend-mode", "filter CSS", "context-fill"},
         {"mix-blend-mode", "filter CSS", "context-fill"}},
        {"a picture laid into a box of another shape, and one stretched on purpose",
         svg(32, 32,
             "<image width='32' height='32' href='" + wide_png +
                 "'/><image width='32' height='32' preserveAspectRatio='none' href='" + wide_png +
                 "'/>"),
         {"preserveAspectRatio"},
         {"preserveAspectRatio"}},
        {"embedded SVG",
         svg(32, 32,
             "<image width='8' height='8' href='data:image/svg+xml;base64," +
                 svg(8, 8, "").toBase64() + "'/>"),
         {"SVG embutido"},
         {"SVG embutido"}},
        {"all, named in a fixed order",
         svg(32, 32,
             "<symbol id='s'/><marker id='k'/><pattern id='p'/><filter id='f'/><mask id='m'/>"
             "<clipPath id='c'/><use xlink:href='#s'/>" +
                 box +
                 "fill='url(#p)' filter='url(#f)' mask='url(#m)' clip-path='url(#c)' "
                 "marker-start='url(#k)'/>"),
         {"clipPath", "mask", "filter", "pattern", "marker", "symbol"},
         {"clipPath"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // QBuffer needs an array it may point to without const, and it reads from that array for
        // as long as it is open. The row is const, so a local copy declared before the buffer
        // serves.
        QByteArray document = row.document;
        QBuffer buffer(&document);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(kestrix::VectorPicture(buffer).left_out(), newer ? row.from_6_7 : row.before_6_7);
    }
}

// The sentence changes with the count: nothing for an empty list, a singular verb for one name, a
// plural for several, with commas between names and "e" before the last.
TEST(LeftOutWarning, NamesEachFeatureInOneSentence) {
    EXPECT_EQ(kestrix::left_out_warning({}), QString());
    EXPECT_EQ(kestrix::left_out_warning({QStringLiteral("clipPath")}),
              QStringLiteral("o SVG usa clipPath, que não é desenhado; o ícone pode diferir do "
                             "original."));
    EXPECT_EQ(kestrix::left_out_warning(
                  {QStringLiteral("clipPath"), QStringLiteral("mask"), QStringLiteral("filter")}),
              QStringLiteral("o SVG usa clipPath, mask e filter, que não são desenhados; o ícone "
                             "pode diferir do original."));
}

// A picture's source is a data: URI or nothing: "#name" would be opened as a file in the working
// folder (a picture drawn in, a FIFO waited on for ever).
TEST_F(VectorPictureTest, PictureNamedByFragmentIsLeftOut) {
    // Files literally named "#verde" and "#fifo" are put in the folder, so that a fragment taken
    // for a relative file name would find something: green in one case, an endless wait in the
    // other.
    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(qRgb(0, 255, 0));
    write_bytes(path(QStringLiteral("#verde")), encoded(outside, "png"));
#ifndef _WIN32
    ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("#fifo"))).constData(), 0600), 0);
#endif
    // The working folder belongs to the whole process, so it is remembered here and put back
    // below. Otherwise later tests would run from a folder that is only temporary.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path()));
    std::vector<QImage> images;
    // EXPECT and not ASSERT: an assertion would leave the function at once and skip the line that
    // restores the working folder. The count is asserted only after that line.
    EXPECT_NO_THROW(images = icon_of(svg(32, 32,
                                         RED_LEFT + "<image x='16' width='16' height='32' "
                                                    "xlink:href='#verde'/><image x='16' "
                                                    "width='16' height='32' href='#fifo'/>")));
    QDir::setCurrent(working);
    ASSERT_EQ(images.size(), 6u);
    EXPECT_TRUE(is_red(images[0].pixel(64, 128)));
    EXPECT_FALSE(has_green(images[0]));
}

// A reference that leads back to the element making it is absent, as renderers take it: the
// one that closes the loop, met second in document order. The document is written as if it had
// never been there, and the rest is drawn.
TEST(SvgRewrite, ReferencesInACycleAreAbsent) {
    // Each row pairs a document holding a loop with the same document less the reference that
    // closes it. With three gradients, a to b to c to a, it is c that loses its reference, while
    // d, which points into the loop from outside, keeps its own. A paint that is dropped leaves
    // its fallback if it has one, so "url(#p) red" becomes red and a bare "url(#p)" becomes none.
    const struct {
        const char* name;
        QByteArray cyclic;
        QByteArray without;
    } rows[] = {
        {"gradient naming itself",
         "<linearGradient id='g' xlink:href='#g'><stop stop-color='red'/></linearGradient>"
         "<rect width='16' height='32' fill='url(#g)'/>",
         "<linearGradient id='g'><stop stop-color='red'/></linearGradient>"
         "<rect width='16' height='32' fill='url(#g)'/>"},
        {"filter naming itself", "<filter id='f' href='#f'/><rect filter='url(#f)'/>",
         "<filter id='f'/><rect filter='url(#f)'/>"},
        {"clip path clipped by itself",
         "<clipPath id='c' clip-path='url(#c)'><rect width='16' height='32'/></clipPath>"
         "<rect width='32' height='32' clip-path='url(#c)'/>",
         "<clipPath id='c'><rect width='16' height='32'/></clipPath>"
         "<rect width='32' height='32' clip-path='url(#c)'/>"},
        {"mask masked by itself in its style",
         "<mask id='m' style='mask:url(#m);opacity:1'><rect/></mask><rect mask='url(#m)'/>",
         "<mask id='m' style='opacity:1'><rect/></mask><rect mask='url(#m)'/>"},
        {"copy of an ancestor", "<g id='a'><rect/><use xlink:href='#a'/></g>",
         "<g id='a'><rect/><use/></g>"},
        {"text path naming its text", "<text id='t'><textPath xlink:href='#t'>Kx</textPath></text>",
         "<text id='t'><textPath>Kx</textPath></text>"},
        {"paint of a pattern inside it, with and without a fallback",
         "<pattern id='p'><rect fill='url(#p) red' stroke='url(#p)'/></pattern>"
         "<rect fill='url(#p)'/>",
         "<pattern id='p'><rect fill='red' stroke='none'/></pattern><rect fill='url(#p)'/>"},
        {"loop through three gradients",
         "<linearGradient id='a' xlink:href='#b'/><linearGradient id='b' xlink:href='#c'/>"
         "<radialGradient id='c' xlink:href='#a'/><linearGradient id='d' xlink:href='#a'/>",
         "<linearGradient id='a' xlink:href='#b'/><linearGradient id='b' xlink:href='#c'/>"
         "<radialGradient id='c'/><linearGradient id='d' xlink:href='#a'/>"},
        {"loop through copies and a marker",
         "<marker id='k'><use xlink:href='#r'/></marker>"
         "<g id='r'><path d='M0 0L9 9' marker-end='url(#k)'/></g>",
         "<marker id='k'><use xlink:href='#r'/></marker><g id='r'><path d='M0 0L9 9'/></g>"},
        // The copy before the loop is outside it and keeps its reference.
        {"a loop copied from outside it",
         "<use xlink:href='#c'/><g id='p'><g id='c'><rect/><use xlink:href='#p'/></g></g>",
         "<use xlink:href='#c'/><g id='p'><g id='c'><rect/><use/></g></g>"},
        {"two filters naming each other: the second loses its reference",
         "<filter id='a' href='#b'/><filter id='b' href='#a'/><rect filter='url(#b)'/>",
         "<filter id='a' href='#b'/><filter id='b'/><rect filter='url(#b)'/>"},
        {"two clip paths clipping each other, met in document order",
         "<clipPath id='a' clip-path='url(#b)'><rect/></clipPath>"
         "<clipPath id='b' clip-path='url(#a)'><rect/></clipPath><rect clip-path='url(#a)'/>",
         "<clipPath id='a' clip-path='url(#b)'><rect/></clipPath>"
         "<clipPath id='b'><rect/></clipPath><rect clip-path='url(#a)'/>"},
        {"patterns painting with each other",
         "<pattern id='a'><rect fill='url(#b)'/></pattern><pattern id='b'><rect fill='url(#a)'/>"
         "</pattern>",
         "<pattern id='a'><rect fill='url(#b)'/></pattern><pattern id='b'><rect fill='none'/>"
         "</pattern>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kestrix::SvgRewrite cyclic;
        ASSERT_NO_THROW(cyclic = kestrix::rewritten_svg(svg(32, 32, row.cyclic)));
        // The expected document goes through the rewrite as well. A row thus shows only what the
        // loop takes away, and stays right when the rewrite changes how it writes everything else.
        EXPECT_EQ(QString::fromUtf8(cyclic.xml),
                  QString::fromUtf8(kestrix::rewritten_svg(svg(32, 32, row.without)).xml));
    }
}

TEST_F(VectorPictureTest, WhatACycleLeavesIsDrawn) {
    // Takes two of the loops all the way to pixels: the gradient must keep its own stop and the
    // group its rectangle, so the left half is red and the right half clear in both.
    const QByteArray documents[] = {
        svg(32, 32,
            "<linearGradient id='g' xlink:href='#g'><stop stop-color='red'/></linearGradient>"
            "<rect width='16' height='32' fill='url(#g)'/>"),
        svg(32, 32, "<g id='a'>" + RED_LEFT + "<use xlink:href='#a'/></g>"),
    };
    for (const QByteArray& document : documents) {
        const QImage big = icon_of(document).front();
        EXPECT_TRUE(is_red(big.pixel(64, 128)));
        EXPECT_EQ(qAlpha(big.pixel(192, 128)), 0);
    }
}

// Stops from red at 0 to blue at 1, for gradients whose colour at a point is known by
// construction.
const QByteArray RED_TO_BLUE =
    "<stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/>";

// A 100 x 100 document filled by the gradient g, drawn at 256 pixels: at each sample pixel the
// colour is red and blue mixed by the gradient's offset there, worked out from the geometry.
TEST_F(VectorPictureTest, GradientsDrawnWithWhatTheyInheritAndTheirDefaults) {
    const struct {
        const char* name;
        QByteArray definitions;
        // Gives the gradient's offset before any clamping, from the geometry alone. In the last
        // row 50% refers to sqrt(100² + 100²) / sqrt(2) = 100, so the radius is 50 and the
        // function divides by that.
        std::function<double(double x, double y)> offset; // at a point of the document
    } rows[] = {
        {"radial without r: half the box",
         "<radialGradient id='g'>" + RED_TO_BLUE + "</radialGradient>",
         [](double x, double y) { return std::hypot(x - 50, y - 50) / 50; }},
        {"radial taking centre and r through href",
         "<radialGradient id='b' cx='0' cy='0' r='1'>" + RED_TO_BLUE +
             "</radialGradient><radialGradient id='g' xlink:href='#b'/>",
         [](double x, double y) { return std::hypot(x, y) / 100; }},
        {"radial naming a gradient declared after it, taking its stops",
         "<radialGradient id='g' href='#b' cx='1' cy='1'/><linearGradient id='b' x1='0.5' "
         "gradientUnits='objectBoundingBox' r='0.2'>" +
             RED_TO_BLUE + "</linearGradient>",
         [](double x, double y) { return std::hypot(x - 100, y - 100) / 50; }},
        {"linear taking x1 to y2 through a chain of two",
         "<linearGradient id='a' x1='0' y1='0' x2='0' y2='1'>" + RED_TO_BLUE +
             "</linearGradient><linearGradient id='b' xlink:href='#a' spreadMethod='pad'/>"
             "<linearGradient id='g' xlink:href='#b'/>",
         [](double, double y) { return y / 100; }},
        {"linear in user space, x2 by default the viewport's width",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse'>" + RED_TO_BLUE +
             "</linearGradient>",
         [](double x, double) { return x / 100; }},
        {"linear in user space, percentages of the viewport",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0%' y1='50%' x2='0%' "
         "y2='100%'>" +
             RED_TO_BLUE + "</linearGradient>",
         [](double, double y) { return (y - 50) / 50; }},
        {"radial in user space, r a percentage of the diagonal",
         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='0' cy='0' r='50%'>" +
             RED_TO_BLUE + "</radialGradient>",
         [](double x, double y) { return std::hypot(x, y) / 50; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray document =
            svg(100, 100, row.definitions + "<rect width='100' height='100' fill='url(#g)'/>");
        const QImage big = icon_of(document).front();
        for (const int py : {10, 64, 128, 200}) {
            for (const int px : {10, 64, 128, 200}) {
                // Half a pixel is added because a colour belongs to the pixel's centre, and 100 /
                // 256 turns pixels into document units. In the first row, pixel (64, 64) is at
                // about 25.2 both ways, 35.1 from the centre, offset 0.70: red about 76, blue
                // about 179. The clamp stands for the padding beyond the last stop.
                const double t = std::clamp(
                    row.offset((px + 0.5) * 100 / 256, (py + 0.5) * 100 / 256), 0.0, 1.0);
                const QRgb pixel = big.pixel(px, py);
                EXPECT_NEAR(qRed(pixel), 255 * (1 - t), 4) << px << ", " << py;
                EXPECT_NEAR(qBlue(pixel), 255 * t, 4) << px << ", " << py;
                EXPECT_EQ(qAlpha(pixel), 255);
            }
        }
        // Rewriting a second time must change nothing. Inherited values and defaults are already
        // written out the first time, and one applied twice or read differently on return would
        // show here.
        const kestrix::SvgRewrite once = kestrix::rewritten_svg(document);
        EXPECT_EQ(kestrix::rewritten_svg(once.xml).xml, once.xml);
    }
}

// Colours and visibility as the cascade and inheritance give them: on a 32 x 32 document, the
// colour at the middle of the left and the right half, straight alpha, worked out by hand.
TEST_F(VectorPictureTest, StylesCascadeAndInheritAsCssSays) {
    // Sizes only, with no position: a row makes the right half by writing x='16' in front of the
    // left half's size.
    const QByteArray left = "width='16' height='32'";
    const QByteArray whole = "width='32' height='32'";
    // Two rectangles side by side let one row check two outcomes, such as a value that is
    // inherited next to one that is overridden. In the first row the two opacities multiply: 255 *
    // 0.5 * 0.5 = 63.75, hence alpha 64. In the row on ranks, the id gives blue over the class's
    // red, and the second rectangle gets lime because it directly follows the group's first child.
    const struct {
        const char* name;
        QByteArray body;
        QRgb left;
        QRgb right;
    } rows[] = {
        {"an rgba alpha times the inherited fill-opacity",
         "<g fill-opacity='0.5'><rect " + whole + " fill='rgba(255,0,0,0.5)'/></g>",
         qRgba(255, 0, 0, 64), qRgba(255, 0, 0, 64)},
        {"a group's rgba alpha not given to a child's own colour",
         "<g fill='rgba(255,0,0,0.5)'><rect " + left + "/><rect x='16' " + left +
             " fill='#0000ff'/></g>",
         qRgba(255, 0, 0, 128), qRgba(0, 0, 255, 255)},
        {"currentColor keeps the alpha of color",
         "<g color='rgba(0,0,255,0.5)'><rect " + whole + " fill='currentColor'/></g>",
         qRgba(0, 0, 255, 128), qRgba(0, 0, 255, 128)},
        {"an inherited currentColor is the colour where it is used",
         "<g fill='currentColor' color='red'><rect " + left + "/><rect x='16' " + left +
             " color='blue'/></g>",
         qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 255)},
        {"stop-color: inherit takes the gradient's",
         "<linearGradient id='g' stop-color='#0000ff'><stop offset='0' stop-color='inherit'/>"
         "<stop offset='1' style='stop-color:inherit'/></linearGradient><rect " +
             whole + " fill='url(#g)'/>",
         qRgba(0, 0, 255, 255), qRgba(0, 0, 255, 255)},
        {"attribute selectors",
         "<style>rect[data-k='a'] { fill: blue } [data-k^=b] { fill: lime }</style><rect " + left +
             " data-k='a' fill='red'/><rect x='16' " + left + " data-k='bc'/>",
         qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 255)},
        {"!important beats the style attribute, a rule beats the attribute",
         "<style>.a { fill: blue !important } .b { fill: lime }</style><rect " + left +
             " class='a' style='fill:red'/><rect x='16' " + left + " class='b' fill='red'/>",
         qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 255)},
        {"a style sheet after what it styles",
         "<rect " + whole + " class='late' fill='red'/><style>.late { fill: #0000ff }</style>",
         qRgba(0, 0, 255, 255), qRgba(0, 0, 255, 255)},
        {"rgba with !important",
         "<style>rect { fill: rgba(0, 0, 255, 0.5) !important }</style><rect " + whole +
             " fill='red'/>",
         qRgba(0, 0, 255, 128), qRgba(0, 0, 255, 128)},
        {"an id outranks a class, combinators and :first-child",
         "<style>#r { fill: blue } rect.a { fill: red } g > rect:first-child + rect { fill: lime }"
         "</style><g><rect id='r' class='a' " +
             left + "/><rect x='16' " + left + "/></g>",
         qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 255)},
        {"a hidden group hides what does not show itself",
         "<g visibility='hidden'><rect " + left + " fill='red'/><rect x='16' " + left +
             " fill='blue' visibility='visible'/></g>",
         qRgba(0, 0, 0, 0), qRgba(0, 0, 255, 255)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray document = svg(32, 32, row.body);
        const QImage big = icon_of(document).front();
        for (const auto& [point, expected] :
             {std::pair{QPoint(64, 128), row.left}, std::pair{QPoint(192, 128), row.right}}) {
            const QRgb pixel = big.pixel(point);
            EXPECT_NEAR(qAlpha(pixel), qAlpha(expected), 2) << point.x();
            // Where nothing is to be drawn, only alpha is compared: the colour of a fully
            // transparent pixel has no meaning.
            if (qAlpha(expected) > 0) {
                EXPECT_NEAR(qRed(pixel), qRed(expected), 3) << point.x();
                EXPECT_NEAR(qGreen(pixel), qGreen(expected), 3) << point.x();
                EXPECT_NEAR(qBlue(pixel), qBlue(expected), 3) << point.x();
            }
        }
        const kestrix::SvgRewrite once = kestrix::rewritten_svg(document);
        EXPECT_EQ(kestrix::rewritten_svg(once.xml).xml, once.xml);
    }
}

// Shapes whose place is known by construction, each point of the 256-pixel icon red or clear.
TEST_F(VectorPictureTest, LengthsAndChoicesDrawnWhereSvgPutsThem) {
    // The icon stretches each document to 256 x 256, so the scale depends on the document and may
    // differ by axis. On the 10 x 100 one a unit is 25.6 pixels across and 2.56 down: the point
    // (128, 122) is about 47.7 units down and inside the stroke, while (128, 115) is 44.9 down and
    // outside it.
    const struct {
        const char* name;
        QByteArray document;
        // Red points show that a shape reaches far enough, and clear points that it goes no
        // further, so a row needs both to fix a size. In the switch row the clear point on the
        // right shows that the full-width blue rectangle, coming after the chosen child, is not
        // drawn.
        std::vector<QPoint> red;
        std::vector<QPoint> clear;
    } rows[] = {
        // 8 units a side on 32: an ellipse reaching 6 units below its centre is a circle.
        {"an ellipse's missing radius is the other",
         svg(32, 32, "<ellipse cx='16' cy='16' rx='8' fill='red'/>"),
         {{128, 176}, {128, 80}},
         {{128, 208}, {128, 48}}},
        {"an auto radius",
         svg(32, 32, "<ellipse cx='16' cy='16' rx='auto' ry='8' fill='red'/>"),
         {{176, 128}},
         {{208, 128}}},
        // 64 x 32: half of each is 32 across and 16 down, a quarter of the square icon.
        {"percentages of a rect's size",
         svg(64, 32, "<rect width='50%' height='50%' fill='red'/>"),
         {{64, 64}, {120, 120}},
         {{192, 64}, {64, 192}}},
        // 10 x 100: 10 % of the normalised diagonal, sqrt(10² + 100²) / sqrt(2) = 71.06, is 7.1
        // units, from 46.45 to 53.55 down (2.56 pixels a unit): not 1 (the width), not 10.
        {"a percentage of stroke-width",
         svg(10, 100, "<line x1='0' y1='50' x2='10' y2='50' stroke='red' stroke-width='10%'/>"),
         {{128, 122}, {128, 134}},
         {{128, 115}, {128, 141}}},
        {"a nested svg stretches its view box over its viewport",
         svg(32, 32,
             "<svg x='16' width='16' height='32' viewBox='0 0 1 2' preserveAspectRatio='none'>"
             "<rect width='1' height='2' fill='red'/></svg>"),
         {{140, 10}, {250, 250}},
         {{64, 128}}},
        // A unit square in a 16 x 32 viewport: 16 across, centred down, from 8 to 24.
        {"a nested svg lays its view box in whole and centred",
         svg(32, 32,
             "<svg x='16' width='16' height='32' viewBox='0 0 1 1'>"
             "<rect width='1' height='1' fill='red'/></svg>"),
         {{192, 128}, {140, 70}},
         {{192, 40}, {192, 216}, {64, 128}}},
        {"percentages inside a nested svg are of its viewport",
         svg(32, 32,
             "<svg x='16' width='16' height='32'><rect width='50%' height='100%' fill='red'/>"
             "</svg>"),
         {{150, 128}},
         {{210, 128}, {64, 128}}},
        {"a switch draws its first child whose conditions hold",
         svg(32, 32,
             "<switch><title>t</title><rect requiredExtensions='http://example.org/x' "
             "width='16' height='32' fill='blue'/><rect systemLanguage='xx-YY' width='16' "
             "height='32' fill='blue'/><rect requiredFeatures='http://www.w3.org/TR/SVG11/"
             "feature#Foo' systemLanguage='xx,en' width='16' height='32' fill='red'/>"
             "<rect width='32' height='32' fill='blue'/>"
             "</switch>"),
         {{64, 128}},
         {{192, 128}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage big = icon_of(row.document).front();
        expect_red_and_clear(big, row.red, row.clear);
        const kestrix::SvgRewrite once = kestrix::rewritten_svg(row.document);
        EXPECT_EQ(kestrix::rewritten_svg(once.xml).xml, once.xml);
    }
}

// The clip rectangles written for nested viewports, in document order: x, y, width, height.
std::vector<QRectF> viewport_clips(const QByteArray& written) {
    // Parses the rewritten text again to read the clips back. It takes every clipPath it meets, so
    // it suits documents that define none themselves.
    const kestrix::SvgTree tree = kestrix::parsed_svg(written);
    std::vector<QRectF> out;
    for (const kestrix::SvgElement& element : tree.elements) {
        if (element.kind() == u"clipPath") {
            // children wants an index, found here from the element's address within the vector.
            // That works only because the loop holds references into tree.elements; with copies
            // the subtraction would mean nothing. The first child is the rectangle, and front
            // needs the clipPath to have one.
            const kestrix::SvgElement& rect = tree.elements[std::size_t(
                tree.children(qsizetype(&element - tree.elements.data())).front())];
            out.emplace_back(rect.attribute(u"x").toDouble(), rect.attribute(u"y").toDouble(),
                             rect.attribute(u"width").toDouble(),
                             rect.attribute(u"height").toDouble());
        }
    }
    return out;
}

// A nested viewport on a 32 x 32 document, drawn at 256 pixels (8 a unit): what is red and what is
// clear there, the clip rectangles written (in the user space of what they clip) and what is
// announced. No Qt SVG draws a clip path: a clip needed is announced, one not needed is not made.
TEST_F(VectorPictureTest, NestedViewportsClippedAndSizedByTheirUse) {
    const QByteArray whole = "<rect width='32' height='32' fill='red'/>";
    const QByteArray square = "<rect width='1' height='1' fill='red'/>";
    const struct {
        const char* name;
        QByteArray body;
        std::vector<QPoint> red;
        std::vector<QPoint> clear;
        // The row in view box units, worked through: a 1 x 1 box in a 16 x 32 viewport is scaled
        // by 16 and centred, leaving 8 units above and below. Seen from inside the box the
        // viewport begins at -8 / 16 = -0.5 and is 32 / 16 = 2 high, which gives 0, -0.5, 1, 2.
        std::vector<QRectF> clips;
        QStringList left_out;
    } rows[] = {
        {"what reaches outside is clipped",
         "<svg x='8' y='8' width='16' height='16'>" + whole + "</svg>",
         {{128, 128}},
         {{30, 30}},
         {{0, 0, 16, 16}},
         {"clipPath"}},
        {"unless overflow is visible",
         "<svg x='8' y='8' width='16' height='16' style='overflow: visible'>" + whole + "</svg>",
         {{70, 70}, {250, 250}},
         {{30, 30}},
         {},
         {}},
        {"in view box units",
         "<svg x='16' width='16' height='32' viewBox='0 0 1 1'><circle r='4' fill='red'/>"
         "</svg>",
         {{140, 135}},
         {},
         {{0, -0.5, 1, 2}},
         {"clipPath"}},
        {"what fits needs no clip",
         "<svg x='16' width='16' height='32' viewBox='0 0 1 2' preserveAspectRatio='none'>"
         "<rect width='1' height='2' fill='red'/></svg>",
         {{140, 10}, {250, 250}},
         {{64, 128}},
         {},
         {}},
        {"a stroke reaching outside is measured",
         "<svg width='16' height='16'><rect x='2' y='2' width='12' height='12' fill='none' "
         "stroke='red' stroke-width='6'/></svg>",
         {{8, 8}},
         {{200, 200}},
         {{0, 0, 16, 16}},
         {"clipPath"}},
        {"a use's size stretches the view box",
         "<defs><svg id='s' viewBox='0 0 1 1' preserveAspectRatio='none' width='4' height='4'>" +
             square + "</svg></defs><use href='#s' x='16' width='16' height='32'/>",
         {{140, 10}, {250, 250}},
         {{64, 128}},
         {},
         {}},
        {"a use's size lays the view box in whole and centred",
         "<defs><svg id='s' viewBox='0 0 1 1'>" + square +
             "</svg></defs><use href='#s' x='16' width='16' height='32'/>",
         {{192, 128}, {140, 70}},
         {{192, 40}, {192, 216}, {64, 128}},
         {},
         {}},
        {"a use's height alone, the width the svg's",
         "<defs><svg id='s' width='16' height='4' viewBox='0 0 1 1' preserveAspectRatio='none'>" +
             square + "</svg></defs><use href='#s' height='32'/>",
         {{64, 250}},
         {{192, 128}},
         {},
         {}},
        {"a use of a copy reaching outside, clipped in the use's size",
         "<defs><svg id='s' width='32' height='32'><circle r='40' fill='red'/></svg></defs>"
         "<use href='#s' x='4' width='16' height='8'/>",
         {{40, 10}},
         {},
         {{0, 0, 32, 32}, {0, 0, 16, 8}},
         {"clipPath"}},
        {"no area: nothing drawn",
         "<svg width='0' height='32'>" + whole +
             "</svg><use href='#s' x='-16' width='0'/>"
             "<svg id='s' x='16' width='16' height='16' overflow='visible'>" +
             whole + "</svg>",
         {{250, 250}},
         {{64, 128}},
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray document = svg(32, 32, row.body);
        const QImage big = icon_of(document).front();
        // Since the clip is not drawn by Qt, the tables do not ask for clear points where only a
        // clip would make them so. In the first row the red runs on past the viewport to the
        // picture's corner, and only the side before x = 8 and y = 8 is checked.
        expect_red_and_clear(big, row.red, row.clear);
        const kestrix::SvgRewrite once = kestrix::rewritten_svg(document);
        const std::vector<QRectF> clips = viewport_clips(once.xml);
        // The loop indexes both lists by the same number, so unequal counts must stop the test
        // here.
        ASSERT_EQ(clips.size(), row.clips.size());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            // The numbers have been written as decimal text and read back, so they are compared
            // with a small tolerance and not for equality.
            EXPECT_NEAR(clips[i].x(), row.clips[i].x(), 1e-9);
            EXPECT_NEAR(clips[i].y(), row.clips[i].y(), 1e-9);
            EXPECT_NEAR(clips[i].width(), row.clips[i].width(), 1e-9);
            EXPECT_NEAR(clips[i].height(), row.clips[i].height(), 1e-9);
        }
        // In this table the announcement goes with the clips: clipPath is expected in exactly the
        // rows that list a clip rectangle.
        EXPECT_EQ(once.left_out, row.left_out);
        EXPECT_EQ(kestrix::rewritten_svg(once.xml).xml, once.xml);
    }
}

// A zigzag of count lines across a 32-unit square, a unit apart: 32 units each.
QByteArray zigzag(int count) {
    // The ends alternate between x = 32 and x = 0, while y grows by one a line and returns to 0 at
    // each multiple of 32. The lines where y returns are longer, about 44.6 units, so 32 a line is
    // a slight underestimate of the length.
    QByteArray path = "M0 0";
    for (int line = 1; line <= count; ++line) {
        path += " L" + QByteArray::number(line % 2 * 32) + ' ' + QByteArray::number(line % 32);
    }
    return path;
}

// Qt's stroker holds every dash at once: past 100,000 dashes in the whole document (copies
// counted) the strokes making the most are drawn solid, and that is announced. On a 32 x 32
// document at 256 pixels: a solid stroke's middle is red, a dashed one's red and clear by turns.
TEST_F(VectorPictureTest, DashesPastTheBoundDrawnSolidAndAnnounced) {
    // 4 units on, 4 off along y = 16: red from 0 to 32 pixels, clear from 32 to 64, ...
    const QByteArray dashed_line = "<line x1='0' y1='16' x2='32' y2='16' stroke='red' "
                                   "stroke-width='4' stroke-dasharray='4'/>";
    // Four units are 32 pixels, so dashes cover 0 to 32, 64 to 96 and 128 to 160. The points stand
    // in the middle of dashes and gaps, away from the blended ends.
    const std::vector<QPoint> dashes_red{{16, 128}, {80, 128}, {144, 128}};
    const std::vector<QPoint> gaps_clear{{48, 128}, {112, 128}, {176, 128}};
    // 64 units around, a dash every 0.0002: 320,000 dashes.
    const QByteArray square = "<rect x='8' y='8' width='16' height='16' fill='none' "
                              "stroke='red' stroke-width='2' ";
    // The square's sides run at 64 and 192 pixels and the stroke is 16 pixels wide, so these
    // points are the middle of the left, right and top strokes.
    const std::vector<QPoint> square_red{{64, 128}, {192, 128}, {128, 64}};
    const struct {
        const char* name;
        QByteArray body;
        // Both lists stay empty for the stroke copied only twice: its dashes of 0.004 units are
        // about 0.03 of a pixel, too fine for any pixel to be plainly red or clear. That row is
        // judged by the announcement alone.
        std::vector<QPoint> red;
        std::vector<QPoint> clear;
        // Tells whether dashes were given up and so announced. It is false for the patterns of no
        // length or in error, although they are drawn solid too: SVG itself asks for a solid line
        // there, so nothing of the document is lost. In the zigzag row only the stroke with the
        // most dashes becomes solid. The zigzag is moved down to begin at y = 17, clear of the
        // sampled row at y = 16, where the kept line must still show its gaps.
        bool solid;
    } rows[] = {
        {"a dashed drawing", dashed_line, dashes_red, gaps_clear, false},
        {"tiny dashes on a square", square + "stroke-dasharray='0.0001'/>", square_red, {}, true},
        {"tiny dashes inherited from a group",
         "<g stroke-dasharray='0.0001 0.0001'>" + square + "/></g>",
         square_red,
         {},
         true},
        {"a percentage of the diagonal",
         square + "stroke-dasharray='0.0001%'/>",
         square_red,
         {},
         true},
        // 64 / 0.004 / 2 = 8,000 each; drawn 13 times (once counted for the definition).
        {"a stroke under the bound, copied past it",
         "<defs>" + square + "id='q' stroke-dasharray='0.004'/></defs>" +
             QByteArray("<use href='#q'/>").repeated(12),
         square_red,
         {},
         true},
        {"the same copied less",
         "<defs>" + square + "id='q' stroke-dasharray='0.004'/></defs>" +
             QByteArray("<use href='#q'/>").repeated(2),
         {},
         {},
         false},
        // 320 lines of 32 units, a dash every 0.05: 102,400 dashes, beside 1,600 of a line.
        {"a long zigzag past the bound, a dashed line kept",
         "<path d='" + zigzag(320) +
             "' transform='translate(0 17) scale(1 0.4)' fill='none' stroke='red' "
             "stroke-dasharray='0.05'/>" +
             dashed_line +
             "<line x1='0' y1='4' x2='32' y2='4' stroke='blue' stroke-dasharray='0.01'/>",
         dashes_red, gaps_clear, true},
        // Bounds of the length: an arc as its whole circle, a curve along its control points.
        {"an arc",
         "<path d='M4 16 A12 12 0 1 1 4 16.01' fill='none' stroke='red' stroke-width='2' "
         "stroke-dasharray='0.0003'/>",
         {{224, 128}},
         {},
         true},
        // The curve's middle at (22, 16).
        {"curves and relative commands",
         "<path d='m4 4c24 0 24 24 0 24q-4-4 0-8t8-8s1 1 2 2h4v4zl1 1' fill='none' stroke='red' "
         "stroke-width='2' stroke-dasharray='.0002 .0001'/>",
         {{176, 128}},
         {},
         true},
        {"no stroke, no dashes",
         "<rect width='32' height='32' fill='red' stroke-dasharray='0.00001'/>",
         {{128, 128}},
         {},
         false},
        // Solid, however long: Qt would draw nothing of it.
        {"a pattern of no length",
         square + "stroke-dasharray='0 0'/><path d='" + zigzag(4000) +
             "' stroke='red' stroke-dasharray='0 0'/>",
         square_red,
         {},
         false},
        {"a pattern in error",
         "<g stroke-dasharray='1,-1'>" + square + "/></g>",
         square_red,
         {},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray document = svg(32, 32, row.body);
        const QImage big = icon_of(document).front();
        expect_red_and_clear(big, row.red, row.clear);
        const kestrix::SvgRewrite once = kestrix::rewritten_svg(document);
        // Compares the whole list, so a document whose dashes are kept must announce nothing, and
        // one that gives them up must name that and no more. Two copies make 3 * 8,000 = 24,000
        // dashes and stay quiet; twelve make 104,000 and do not.
        EXPECT_EQ(once.left_out, row.solid ? QStringList{"stroke-dasharray"} : QStringList());
        EXPECT_EQ(kestrix::rewritten_svg(once.xml).xml, once.xml);
    }
}

} // namespace
