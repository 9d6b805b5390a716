#include "icon_entries.h"

#include "ico_format.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <set>

namespace kestrix {

namespace {

using namespace ico_format;

// A PNG up to the height in its IHDR; a bitmap header up to its compression field.
constexpr qint64 HEADER_BYTES = 24;
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// Size and kind from the entry's first bytes; an empty size when they describe no picture.
IconEntry read_header(QIODevice& file, qint64 offset, qint64 length) {
    IconEntry entry{{}, offset, length, false};
    if (!file.seek(offset)) {
        return entry;
    }
    const QByteArray header = file.read(std::min(length, HEADER_BYTES));
    if (header.size() < HEADER_BYTES) {
        return entry;
    }
    const char* at = header.constData();
    qint64 width = 0;
    qint64 height = 0;
    if (header.startsWith(PNG_SIGNATURE) && header.mid(12, 4) == "IHDR") {
        entry.png = true;
        width = qFromBigEndian<quint32>(at + 16);
        height = qFromBigEndian<quint32>(at + 20);
    } else if (qFromLittleEndian<quint32>(at) >= BITMAP_INFO_SIZE) {
        width = qFromLittleEndian<qint32>(at + 4);
        height = qAbs(qint64(qFromLittleEndian<qint32>(at + 8))) / 2; // colours and mask
        const qint64 bits = qFromLittleEndian<quint16>(at + 14);
        const quint32 compression = qFromLittleEndian<quint32>(at + 16);
        // Rows the bitmap declares but cannot hold would decode as black.
        const qint64 row_bytes = (width * bits + 31) / 32 * 4;
        if (compression == 0 && row_bytes > 0 && height > (length - BITMAP_INFO_SIZE) / row_bytes) {
            return entry;
        }
    }
    if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX) {
        entry.size = QSize(int(width), int(height));
    }
    return entry;
}

qint64 area(const IconEntry& entry) {
    return qint64(entry.size.width()) * entry.size.height();
}

} // namespace

std::optional<std::vector<IconEntry>> icon_entries(QIODevice& file) {
    file.seek(0);
    const QByteArray directory = file.read(DIRECTORY_SIZE);
    if (directory.size() < DIRECTORY_SIZE) {
        return std::nullopt;
    }
    const quint16 reserved = qFromLittleEndian<quint16>(directory.constData());
    const quint16 type = qFromLittleEndian<quint16>(directory.constData() + 2); // icon, cursor
    const quint16 count = qFromLittleEndian<quint16>(directory.constData() + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) {
        return std::nullopt;
    }
    const QByteArray records = file.read(ENTRY_SIZE * count);
    if (records.size() < ENTRY_SIZE * count) {
        return std::nullopt;
    }
    std::vector<IconEntry> entries;
    std::set<std::pair<qint64, qint64>> seen;
    for (qint64 i = 0; i < count; ++i) {
        const char* record = records.constData() + ENTRY_SIZE * i;
        const qint64 length = qFromLittleEndian<quint32>(record + 8);
        const qint64 offset = qFromLittleEndian<quint32>(record + 12);
        // Many entries may share one stretch of data: its header is read once.
        if (offset + length > file.size() || !seen.insert({offset, length}).second) {
            continue;
        }
        IconEntry entry = read_header(file, offset, length);
        if (entry.size.isValid()) {
            entries.push_back(entry);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IconEntry& a, const IconEntry& b) { return area(a) > area(b); });
    return entries;
}

std::pair<QByteArray, QByteArray> icon_entry_file(QIODevice& file, const IconEntry& entry) {
    file.seek(entry.offset);
    const QByteArray data = file.read(entry.length);
    if (entry.png) {
        return {data, "png"};
    }
    QByteArray icon(DIRECTORY_SIZE + ENTRY_SIZE, '\0');
    char* at = icon.data();
    qToLittleEndian<quint16>(1, at + 2);
    qToLittleEndian<quint16>(1, at + 4);
    // Sides of 256 and more are written as 0, as the format does; the bitmap header has them.
    at[6] = static_cast<char>(entry.size.width() < LARGEST_SIDE ? entry.size.width() : 0);
    at[7] = static_cast<char>(entry.size.height() < LARGEST_SIDE ? entry.size.height() : 0);
    qToLittleEndian<quint16>(1, at + 10);
    qToLittleEndian<quint16>(qFromLittleEndian<quint16>(data.constData() + 14), at + 12);
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), at + 14);
    qToLittleEndian<quint32>(static_cast<quint32>(DIRECTORY_SIZE + ENTRY_SIZE), at + 18);
    return {icon + data, "ico"};
}

} // namespace kestrix
