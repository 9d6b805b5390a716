#include "svg_rewrite.h"

#include "failure.h"
#include "svg_css.h"
#include "svg_dashes.h"
#include "svg_geometry.h"
#include "svg_gradients.h"
#include "svg_inherited.h"
#include "svg_left_out.h"
#include "svg_references.h"
#include "svg_tree.h"
#include "svg_viewports.h"

#include <QSet>

namespace kestrix {

namespace {

// Qt sorts stops one by one as it reads them: beyond this, a document takes seconds to read.
constexpr qint64 MAX_STOPS = 10000;

} // namespace

SvgRewrite rewritten_svg(const QByteArray& source) {
    SvgTree tree = parsed_svg(source);
    // Known too large before any work on its styles.
    check_drawn_elements(qint64(tree.elements.size()));
    SvgRewrite out;
    for (const SvgElement& element : tree.elements) {
        out.has_text = out.has_text || is_text_span(element.kind());
    }
    resolve_switches(tree);
    cascade_styles(tree);
    write_solid_patterns(tree);
    const QSet<QString> named = break_cycles_and_check_cost(tree);
    write_lengths(tree);
    write_inherited(tree);
    if (write_gradients_whole(tree) > MAX_STOPS) {
        throw Failure(QStringLiteral("o SVG tem mais de %1 paradas de gradiente")
                          .arg(MAX_STOPS)
                          .toStdString());
    }
    write_nested_viewports(tree);
    out.left_out = left_out(tree, named);
    out.aspect = tree.aspect;
    out.xml = written_svg(tree);
    return out;
}

} // namespace kestrix
