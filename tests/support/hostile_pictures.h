#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>

// Small pictures that cost their reader far more than their size, made byte by byte as their
// formats are published, for the tests of the picture worker's limits.

// One SVG path of `lines` segments crossing a 100-unit square, stroked in dashes of `dash` units.
// Dashes of 0.013 on 2,500 lines are millions of dashes, which took Qt's stroker minutes and
// gigabytes (the drawing now strokes them solid); dashes of 0.7 are 93,000 crossing dashes, just
// within the dash bound, which still cost it seconds.
inline QByteArray dashed_svg(int lines, const char* dash = "0.013") {
    QByteArray path = "M0 0";
    std::uint32_t seed = 1;
    for (int i = 0; i < lines; ++i) {
        seed = seed * 1103515245U + 12345U;
        const std::uint32_t x = (seed >> 16) % 101;
        seed = seed * 1103515245U + 12345U;
        const std::uint32_t y = (seed >> 16) % 101;
        path += " L" + QByteArray::number(x) + ' ' + QByteArray::number(y);
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path d='" + path +
           "' stroke='black' stroke-width='2' fill='none' stroke-dasharray='" + dash + "'/></svg>";
}

inline QByteArray big_endian_16(int value) {
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

// A progressive greyscale JPEG of side x side pixels whose `scans` scans are all empty DC scans:
// each is a pass over every block of the picture, while the file stays a few bytes a scan.
inline QByteArray progressive_jpeg(int side, int scans) {
    QByteArray jpeg = QByteArray::fromHex("ffd8");
    // One quantisation table of ones.
    jpeg += QByteArray::fromHex("ffdb0043") + '\0' + QByteArray(64, '\1');
    // Start of a progressive frame: 8 bits, side x side, one component sampled 1 x 1.
    jpeg += QByteArray::fromHex("ffc2000b08") + big_endian_16(side) + big_endian_16(side) +
            QByteArray::fromHex("0101"
                                "1100");
    // A DC table with the one code "0" for a difference of 0.
    jpeg += QByteArray::fromHex("ffc40014"
                                "00"
                                "01000000000000000000000000000000"
                                "00");
    for (int i = 0; i < scans; ++i) {
        jpeg += QByteArray::fromHex("ffda0008"
                                    "01"
                                    "0100"
                                    "00"
                                    "00"
                                    "00");
    }
    return jpeg + QByteArray::fromHex("ffd9");
}

inline QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
        crc.data());
    return chunk + typed + crc;
}

// A 16-bit RGB PNG that declares side x side pixels, of which only the first row is in the file.
// Interlaced, it is read whole: Qt decodes it into 8 bytes a pixel (2 GiB at 16384), allocated
// before the first row is read. Otherwise it is streamed row by row and ends where its data does.
inline QByteArray sixteen_bit_png(int side, bool interlaced = false) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = 16;                  // bits a sample
    header[9] = 2;                   // RGB
    header[12] = interlaced ? 1 : 0; // Adam7
    QByteArray row(1 + side * 6, '\0');
    QByteArray packed(qsizetype(compressBound(uLong(row.size()))), '\0');
    uLongf packed_size = uLongf(packed.size());
    ::compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
               reinterpret_cast<const Bytef*>(row.constData()), uLong(row.size()));
    packed.resize(qsizetype(packed_size));
    return QByteArray::fromHex("89504e470d0a1a0a") + png_chunk("IHDR", header) +
           png_chunk("IDAT", packed) + png_chunk("IEND", {});
}

// An icon file whose one entry is the PNG given: the icon's directory says 256 x 256, the PNG's own
// header what it decodes to.
inline QByteArray icon_holding(const QByteArray& png) {
    QByteArray icon = QByteArray::fromHex("000001000100"
                                          "00000000"
                                          "01002000");
    QByteArray size_and_offset(8, '\0');
    qToLittleEndian<quint32>(quint32(png.size()), size_and_offset.data());
    qToLittleEndian<quint32>(22, size_and_offset.data() + 4);
    return icon + size_and_offset + png;
}
