// SVG bytes through the rewrite done before Qt SVG sees a document, then Qt SVG's renderer at the
// smallest and the largest icon size, as an SVG or SVGZ file is read. The rewrite's own output is
// a document it accepts again and leaves as it is.

#include "failure.h"
#include "fuzz_target.h"
#include "qt_program.h"
#include "svg_rewrite.h"
#include "vector_picture.h"

#include <QBuffer>

#include <optional>

namespace {

std::optional<kestrix::SvgRewrite> rewritten(const QByteArray& document) {
    try {
        return kestrix::rewritten_svg(document);
    } catch (const kestrix::Failure&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_qt_program();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto once = rewritten(bytes)) {
        const auto twice = rewritten(once->xml);
        require(twice.has_value(), "a rewritten document is accepted again");
        require(twice->xml == once->xml, "a rewritten document is rewritten as it is");
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    try {
        const kestrix::VectorPicture picture(file);
        picture.draw(QSize(16, 16));
        picture.draw(QSize(256, 256));
    } catch (const kestrix::Failure&) {
        // Refused with a reason, as the program refuses it.
    }
    return 0;
}
