#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>
#include <utility>
#include <vector>

class QIODevice;

namespace kestrix {

// One image of an ICO file, with the size its own data declares (a PNG's IHDR, or a bitmap
// header's width and half its height), whatever the directory says.
struct IconEntry {
    QSize size;
    qint64 offset = 0;
    qint64 length = 0;
    bool png = false;
};

// The entries of an ICO (or CUR) file whose data lies inside the file and has a header that
// reads, largest first (directory order among equals), each stretch of data once. Reads only the
// directory and each entry's first bytes. Nothing when the file is no icon file.
[[nodiscard]] std::optional<std::vector<IconEntry>> icon_entries(QIODevice& file);

// The bytes that decode one entry alone, and their format for QImageReader: the PNG stream
// itself, or an icon file around the single bitmap.
[[nodiscard]] std::pair<QByteArray, QByteArray> icon_entry_file(QIODevice& file,
                                                                const IconEntry& entry);

} // namespace kestrix
