#include "picture_checks.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

namespace kestrix {

namespace {

constexpr qsizetype BMP_FILE_HEADER = 14;
constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_RLE8 = 1;
constexpr quint32 BI_RLE4 = 2;
constexpr quint32 BI_BITFIELDS = 3;
constexpr quint32 BI_ALPHABITFIELDS = 6;
// A chunk's length and type before its data, its CRC after.

// A file's bytes whole, for a check that walks all of them: a file is mapped while the check
// runs rather than copied, and bytes in memory are shared. Files past MAX_MAPPED_BYTES (whose
// mapping would count against the worker's memory beside their pixels), or that cannot be
// mapped, are read.
class WholeFile final {
public:
    explicit WholeFile(QIODevice& device) {
        constexpr qint64 MAX_MAPPED_BYTES = qint64(256) << 20;
        if (const auto* buffer = qobject_cast<const QBuffer*>(&device)) {
            _bytes = buffer->data();
            return;
        }
        auto* file = qobject_cast<QFile*>(&device);
        const qint64 size = device.size();
        if (file != nullptr && size > 0 && size <= MAX_MAPPED_BYTES) {
            _mapped = file->map(0, size);
        }
        if (_mapped != nullptr) {
            _file = file;
            _bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(_mapped), size);
        } else {
            device.seek(0);
            _bytes = device.readAll();
        }
    }
    ~WholeFile() {
        if (_mapped != nullptr) {
            _file->unmap(_mapped);
        }
    }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    const QByteArray& bytes() const { return _bytes; }

private:
    QFile* _file = nullptr;
    uchar* _mapped = nullptr;
    QByteArray _bytes;
};

quint8 byte_at(const QByteArray& data, qsizetype at) {
    return static_cast<quint8>(data[at]);
}

// Walks RLE8 or RLE4 runs from the start of the pixel data; reaching the end-of-bitmap code or
// the end of the last row is whole.
bool rle_reaches_end(const QByteArray& data, qsizetype at, qint64 rows, bool four_bit) {
    qint64 row = 0;
    while (at + 1 < data.size()) {
        const quint8 count = byte_at(data, at);
        const quint8 code = byte_at(data, at + 1);
        at += 2;
        if (count > 0) {
            continue; // an encoded run
        }
        if (code == 0) { // end of line
            if (++row >= rows) {
                return true;
            }
        } else if (code == 1) { // end of bitmap
            return true;
        } else if (code == 2) { // a move right and down
            if (at + 1 >= data.size()) {
                return false;
            }
            row += byte_at(data, at + 1);
            at += 2;
            if (row >= rows) {
                return true;
            }
        } else { // literal pixels, padded to a 16-bit boundary
            const qsizetype bytes = four_bit ? (code + 1) / 2 : code;
            at += (bytes + 1) & ~qsizetype(1);
        }
    }
    return false;
}

} // namespace

bool picture_is_whole(const QByteArray& format, QIODevice& file) {
    if (format == "png") {
        return png_reaches_end(file);
    }
    if (format == "jpeg") {
        return jpeg_reaches_end(file);
    }
    if (format == "bmp") {
        return bmp_holds_its_pixels(file);
    }
    if (format == "gif") {
        return gif_first_frame_whole(file);
    }
    return true;
}

bool png_reaches_end(QIODevice& file) {
    constexpr qint64 SIGNATURE_BYTES = 8;
    constexpr qint64 CHUNK_FRAME_BYTES = 12; // length, type and CRC
    file.seek(SIGNATURE_BYTES);
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            return false;
        }
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        const qint64 end = file.pos() - 8 + CHUNK_FRAME_BYTES + length;
        if (end > file.size()) {
            return false;
        }
        if (header.mid(4) == "IEND") {
            return true;
        }
        if (!file.seek(end)) {
            return false;
        }
    }
}

namespace {

// Walks a JPEG's markers as libjpeg does, counting its scans; true when they lead to the
// end-of-image marker.
bool walk_jpeg(const QByteArray& data, int& scans) {
    const auto byte = [&data](qsizetype at) { return byte_at(data, at); };
    const auto is_restart = [](quint8 marker) { return marker >= 0xD0 && marker <= 0xD7; };
    qsizetype at = 2; // past the start-of-image marker
    // The next 0xFF at or after from, or the data's end; scans are megabytes long.
    const auto next_ff = [&data](qsizetype from) {
        const qsizetype found = data.indexOf(char(0xFF), from);
        return found < 0 ? data.size() : found;
    };
    while (at + 1 < data.size()) {
        if (byte(at) != 0xFF) {
            at = next_ff(at); // extraneous bytes: libjpeg skips to the next marker as well
            continue;
        }
        const quint8 marker = byte(at + 1);
        if (marker == 0xD9) {
            return true;
        }
        if (marker == 0xFF || marker == 0x00 || marker == 0x01 || is_restart(marker)) {
            at += marker == 0xFF ? 1 : 2; // a fill byte, or a marker without a segment
            continue;
        }
        if (at + 3 >= data.size()) {
            return false;
        }
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (marker == 0xDA) {
            ++scans;
            at = next_ff(at);
            while (at + 1 < data.size() && (byte(at + 1) == 0x00 || is_restart(byte(at + 1)))) {
                at = next_ff(at + 1); // a stuffed 0xFF or a restart marker within the scan
            }
        }
    }
    return false;
}

} // namespace

bool jpeg_reaches_end(QIODevice& file) {
    int scans = 0;
    return walk_jpeg(WholeFile(file).bytes(), scans);
}

int jpeg_scan_count(QIODevice& file) {
    int scans = 0;
    static_cast<void>(walk_jpeg(WholeFile(file).bytes(), scans));
    return scans;
}

int jpeg_components(QIODevice& file) {
    constexpr qint64 MARKER_BYTES = 4; // the marker and its segment's length
    file.seek(2);
    for (;;) {
        const QByteArray marker = file.read(MARKER_BYTES);
        if (marker.size() < MARKER_BYTES || byte_at(marker, 0) != 0xFF) {
            return 0;
        }
        const quint8 type = byte_at(marker, 1);
        // Start-of-frame markers are 0xC0 to 0xCF, but for the tables 0xC4, 0xC8 and 0xCC.
        if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC) {
            const QByteArray frame = file.read(6); // precision, height, width, components
            return frame.size() < 6 ? 0 : byte_at(frame, 5);
        }
        const qint64 length = byte_at(marker, 2) << 8 | byte_at(marker, 3);
        if (type == 0xDA || length < 2 || !file.seek(file.pos() - 2 + length)) {
            return 0;
        }
    }
}

bool bmp_holds_its_pixels(QIODevice& file) {
    file.seek(0);
    const QByteArray header = file.read(BMP_FILE_HEADER + 20);
    if (header.size() < BMP_FILE_HEADER + 16) {
        return false;
    }
    const char* at = header.constData();
    const qint64 pixels_at = qFromLittleEndian<quint32>(at + 10);
    const quint32 info_size = qFromLittleEndian<quint32>(at + 14);
    qint64 width = 0;
    qint64 rows = 0;
    quint16 bits = 0;
    quint32 compression = BI_RGB;
    if (info_size == 12) { // the old OS/2 header
        width = qFromLittleEndian<quint16>(at + 18);
        rows = qFromLittleEndian<quint16>(at + 20);
        bits = qFromLittleEndian<quint16>(at + 24);
    } else if (header.size() >= BMP_FILE_HEADER + 20) {
        width = qFromLittleEndian<qint32>(at + 18);
        rows = qAbs(qint64(qFromLittleEndian<qint32>(at + 22))); // negative: stored top-down
        bits = qFromLittleEndian<quint16>(at + 28);
        compression = qFromLittleEndian<quint32>(at + 30);
    } else {
        return false;
    }
    const qint64 available = file.size() - pixels_at;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        return pixels_at <= file.size() &&
               rle_reaches_end(WholeFile(file).bytes(), pixels_at, rows, compression == BI_RLE4);
    }
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS) {
        return true; // JPEG or PNG inside: their own decoders see the end
    }
    const qint64 row_bytes = (width * bits + 31) / 32 * 4;
    // Divided, not multiplied: a header may claim 2^31 rows of 2^31 pixels.
    return width >= 0 && available >= 0 && (row_bytes == 0 || rows <= available / row_bytes);
}

// Walked through the device rather than read whole: an animation may be far larger than its
// first frame.
bool gif_first_frame_whole(QIODevice& file) {
    const auto table_bytes = [](quint8 flags) { return flags & 0x80 ? 3 << ((flags & 7) + 1) : 0; };
    const auto next_byte = [&file](quint8& value) {
        char c = 0;
        const bool read = file.getChar(&c);
        value = static_cast<quint8>(c);
        return read;
    };
    const auto skip = [&file](qint64 bytes) {
        return file.pos() + bytes <= file.size() && file.seek(file.pos() + bytes);
    };
    const auto skip_blocks = [&next_byte, &skip] {
        quint8 size = 0;
        while (next_byte(size)) {
            if (size == 0) {
                return true;
            }
            if (!skip(size)) {
                return false;
            }
        }
        return false;
    };
    file.seek(0);
    const QByteArray screen = file.read(13); // signature and logical screen
    if (screen.size() < 13 || !skip(table_bytes(byte_at(screen, 10)))) {
        return false;
    }
    quint8 introducer = 0;
    while (next_byte(introducer)) {
        if (introducer == 0x21) { // an extension: its label, then its blocks
            if (!skip(1) || !skip_blocks()) {
                return false;
            }
        } else if (introducer == 0x2C) { // the image descriptor, its colours, the code size
            const QByteArray descriptor = file.read(9);
            return descriptor.size() == 9 && skip(table_bytes(byte_at(descriptor, 8)) + 1) &&
                   skip_blocks();
        } else {
            return false;
        }
    }
    return false;
}

} // namespace kestrix
