#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <vector>

namespace kestrix {

// Qt SVG draws a nested element or a reference by recursion: deeper, it runs out of stack.
inline constexpr int MAX_SVG_DEPTH = 256;

struct SvgAttribute {
    QString name; // as written, prefix included
    QString value;
};

// A piece of an element's content: letters, or the child element at an index.
struct SvgContent {
    QString text;
    qsizetype child = -1;
};

// One element; the elements of a document are kept in document order, so an element's subtree
// is [its own index, end).
struct SvgElement {
    QString name; // as written, prefix included
    QList<SvgAttribute> attributes;
    QList<SvgContent> content;
    qsizetype parent = -1;
    qsizetype end = 0;
    bool dropped = false; // left out of the document written, with all it holds
    QSize picture;        // the size of the raster picture an <image> holds

    // The name without its prefix.
    QStringView kind() const;
    // An attribute by its name without prefix; null when absent.
    QString attribute(QStringView name) const;
    bool has(QStringView name) const;
    // Replaces the attribute of that name (without prefix), else adds it under that name.
    void set(const QString& name, const QString& value);
    void remove(QStringView name);
};

struct SvgTree {
    std::vector<SvgElement> elements;
    // Every id, with the first element that has it: the one a reference finds.
    QHash<QString, qsizetype> ids;
    // The root's preserveAspectRatio, taken out of the document.
    QString aspect;
    // Raster pictures kept, decoded size in bytes.
    qint64 embedded_bytes = 0;
    // Whether a picture in an SVG of its own was left out.
    bool embedded_svg = false;
    // Whether a nested viewport clips what it holds.
    bool viewport_clipped = false;
    // Whether dashed strokes are drawn solid, having more dashes than draw in a few seconds.
    bool dashes_solid = false;

    // The element an id names; -1 when none does.
    qsizetype find(const QString& id) const;
    // Finds every id again, in what is not dropped.
    void find_ids();
    // The children of an element, in order.
    std::vector<qsizetype> children(qsizetype index) const;
};

// The document read as a tree. Dropped: the DTD, comments, processing instructions, unresolved
// entities, text outside text and style elements, and references that leave the document; a
// picture keeps only a data: source, a copy of a document outside is left out. Throws Failure
// when the document is no well-formed XML, declares entities that expand too far, embeds pictures
// too large to decode or nests elements more than MAX_SVG_DEPTH deep.
[[nodiscard]] SvgTree parsed_svg(const QByteArray& source);

// The tree written back, definitions found among the shapes moved into <defs>.
[[nodiscard]] QByteArray written_svg(const SvgTree& tree);

// Whether the element's letters are drawn (a text span) or kept as a style sheet.
[[nodiscard]] bool is_text_span(QStringView kind);

} // namespace kestrix
