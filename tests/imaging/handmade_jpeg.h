#pragma once

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

// Baseline JPEGs written by hand, in the layouts Qt's writer never writes: CMYK as Adobe's
// programs store it (APP14 with no colour transform, the samples inverted: 255 is no ink), and
// restart markers every few blocks. Colours are not subsampled; every sample is quantised by 2,
// and the Huffman tables give each symbol a code of one length, in symbol order.

namespace handmade_jpeg_detail {

// Collects entropy-coded bits, stuffing a zero after each 0xFF byte.
class BitWriter final {
public:
    explicit BitWriter(QByteArray& out) : _out(out) {}

    void put(unsigned bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            _byte = (_byte << 1) | ((bits >> i) & 1u);
            if (++_filled == 8) {
                write_byte();
            }
        }
    }

    // Pads the last byte with ones, as a marker or the end of the data needs.
    void flush() {
        while (_filled != 0) {
            put(1, 1);
        }
    }

private:
    void write_byte() {
        _out.append(char(_byte));
        if (_byte == 0xFF) {
            _out.append('\0');
        }
        _byte = 0;
        _filled = 0;
    }

    QByteArray& _out;
    unsigned _byte = 0;
    int _filled = 0;
};

// The zigzag order: the index in the 8 x 8 block of each coefficient as it is written.
inline std::array<int, 64> zigzag() {
    std::array<int, 64> order{};
    int i = 0;
    for (int sum = 0; sum < 15; ++sum) {
        for (int k = 0; k <= sum; ++k) {
            const int row = sum % 2 == 0 ? sum - k : k;
            const int column = sum - row;
            if (row < 8 && column < 8) {
                order[std::size_t(i++)] = row * 8 + column;
            }
        }
    }
    return order;
}

// The category of a value (its bits) and those bits as JPEG writes them.
inline int category(int value) {
    int bits = 0;
    for (int magnitude = std::abs(value); magnitude != 0; magnitude >>= 1) {
        ++bits;
    }
    return bits;
}

inline unsigned value_bits(int value, int bits) {
    return unsigned(value < 0 ? value + (1 << bits) - 1 : value);
}

inline void segment(QByteArray& out, int marker, const QByteArray& body) {
    out.append(char(0xFF)).append(char(marker));
    out.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    out.append(body);
}

constexpr int QUANTISER = 2;
constexpr int DC_SYMBOLS = 12;    // categories 0 to 11, codes of 4 bits
constexpr int AC_SYMBOL_BITS = 8; // 0x00, 0xF0 and every run with sizes 1 to 10

// The AC symbols in the order their codes are given.
inline std::vector<int> ac_symbols() {
    std::vector<int> symbols{0x00, 0xF0};
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 10; ++size) {
            symbols.push_back(run << 4 | size);
        }
    }
    return symbols;
}

} // namespace handmade_jpeg_detail

// The picture as a baseline JPEG: YCbCr (JFIF) or inverted CMYK (Adobe), with a restart marker
// after every restart_interval blocks when it is not 0.
inline QByteArray handmade_jpeg(const QImage& picture, bool cmyk, int restart_interval) {
    using namespace handmade_jpeg_detail;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int components = cmyk ? 4 : 3;

    // The samples of each component, from a pixel.
    const auto samples = [cmyk](QRgb pixel, std::array<double, 4>& out) {
        const double r = qRed(pixel);
        const double g = qGreen(pixel);
        const double b = qBlue(pixel);
        if (cmyk) {
            // Inverted: the key is the brightest channel, each colour its share of it.
            const double key = std::max({r, g, b});
            for (int c = 0; c < 3; ++c) {
                const double channel = c == 0 ? r : c == 1 ? g : b;
                out[std::size_t(c)] = key == 0 ? 255 : 255 * channel / key;
            }
            out[3] = key;
        } else {
            out[0] = 0.299 * r + 0.587 * g + 0.114 * b;
            out[1] = -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
            out[2] = 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
        }
    };

    QByteArray out("\xFF\xD8", 2);
    if (cmyk) {
        segment(out, 0xEE, QByteArray("Adobe\0\x64\0\0\0\0\0", 12));
    } else {
        segment(out, 0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    }
    segment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, char(QUANTISER)));
    QByteArray frame;
    frame.append(char(8)).append(char(height >> 8)).append(char(height & 0xFF));
    frame.append(char(width >> 8)).append(char(width & 0xFF)).append(char(components));
    for (int c = 0; c < components; ++c) {
        frame.append(char(c + 1)).append(char(0x11)).append('\0');
    }
    segment(out, 0xC0, frame);
    const std::vector<int> ac = ac_symbols();
    QByteArray dc_table(1, '\0');
    QByteArray ac_table(1, char(0x10));
    for (int length = 1; length <= 16; ++length) {
        dc_table.append(char(length == 4 ? DC_SYMBOLS : 0));
        ac_table.append(char(length == AC_SYMBOL_BITS ? int(ac.size()) : 0));
    }
    for (int symbol = 0; symbol < DC_SYMBOLS; ++symbol) {
        dc_table.append(char(symbol));
    }
    for (const int symbol : ac) {
        ac_table.append(char(symbol));
    }
    segment(out, 0xC4, dc_table + ac_table);
    if (restart_interval != 0) {
        segment(out, 0xDD,
                QByteArray(1, char(restart_interval >> 8)) +
                    QByteArray(1, char(restart_interval & 0xFF)));
    }
    QByteArray scan(1, char(components));
    for (int c = 0; c < components; ++c) {
        scan.append(char(c + 1)).append('\0');
    }
    scan.append('\0').append(char(63)).append('\0');
    segment(out, 0xDA, scan);

    std::array<int, 256> ac_code{};
    for (std::size_t i = 0; i < ac.size(); ++i) {
        ac_code[std::size_t(ac[i])] = int(i);
    }
    const std::array<int, 64> order = zigzag();
    std::array<std::array<double, 8>, 8> cosines{};
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            cosines[std::size_t(u)][std::size_t(x)] =
                (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
        }
    }
    BitWriter bits(out);
    std::array<int, 4> previous_dc{};
    const int blocks_across = (width + 7) / 8;
    const int blocks = blocks_across * ((height + 7) / 8);
    for (int index = 0; index < blocks; ++index) {
        if (restart_interval != 0 && index != 0 && index % restart_interval == 0) {
            bits.flush();
            out.append(char(0xFF)).append(char(0xD0 + (index / restart_interval - 1) % 8));
            previous_dc = {};
        }
        std::array<std::array<std::array<double, 8>, 8>, 4> block{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Beyond the picture's edge, its last row and column repeat.
                const int px = std::min(index % blocks_across * 8 + x, width - 1);
                const int py = std::min(index / blocks_across * 8 + y, height - 1);
                std::array<double, 4> sample{};
                samples(image.pixel(px, py), sample);
                for (int c = 0; c < components; ++c) {
                    block[std::size_t(c)][std::size_t(y)][std::size_t(x)] =
                        sample[std::size_t(c)] - 128;
                }
            }
        }
        for (int c = 0; c < components; ++c) {
            std::array<int, 64> coefficients{};
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y) {
                        for (int x = 0; x < 8; ++x) {
                            sum += block[std::size_t(c)][std::size_t(y)][std::size_t(x)] *
                                   cosines[std::size_t(u)][std::size_t(x)] *
                                   cosines[std::size_t(v)][std::size_t(y)];
                        }
                    }
                    coefficients[std::size_t(v * 8 + u)] = int(std::lround(sum / 4 / QUANTISER));
                }
            }
            const int dc = coefficients[0] - previous_dc[std::size_t(c)];
            previous_dc[std::size_t(c)] = coefficients[0];
            bits.put(unsigned(category(dc)), 4);
            bits.put(value_bits(dc, category(dc)), category(dc));
            int run = 0;
            for (int k = 1; k < 64; ++k) {
                const int value = coefficients[std::size_t(order[std::size_t(k)])];
                if (value == 0) {
                    ++run;
                    continue;
                }
                for (; run >= 16; run -= 16) {
                    bits.put(unsigned(ac_code[0xF0]), AC_SYMBOL_BITS);
                }
                const int size = category(value);
                bits.put(unsigned(ac_code[std::size_t(run << 4 | size)]), AC_SYMBOL_BITS);
                bits.put(value_bits(value, size), size);
                run = 0;
            }
            if (run != 0) {
                bits.put(unsigned(ac_code[0x00]), AC_SYMBOL_BITS);
            }
        }
    }
    bits.flush();
    out.append("\xFF\xD9", 2);
    return out;
}
