#include "webp_decode.h"

#include "picture_file.h"

#include <QIODevice>

#include <webp/decode.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <sys/mman.h>

namespace kestrix {

namespace {

// The file is handed to libwebp's incremental decoder in this many parts, so that rows come out
// while the rest decodes; a part that ends within a block costs it that block decoded again. The
// rows of the last part are resampled once decoding is over: parts of at least 64 KiB (35 for a
// 4000 × 3000 photo's 2.3 MB) left 86 rows and 4 ms of resampling to the end, these about 1 ms.
constexpr qint64 PARTS = 128;
constexpr qint64 SMALLEST_PART = 16384;

// libwebp's conversion to RGB, BT.601 in fixed point: each product keeps 8 bits of fraction, the
// sum 6, and the sum is clipped to a sample.
constexpr int FRACTION_BITS = 6;

int product(int sample, int coefficient) {
    return (sample * coefficient) >> 8;
}

int clipped(int sum) {
    return std::clamp(sum >> FRACTION_BITS, 0, 255);
}

// The colour samples of a row, one for each two pixels, spread across its pixels as libwebp's
// whole decoding spreads them: each pixel takes 9/16 of the nearest sample, 3/16 of the next
// across and of the nearest on the `far` row, and 1/16 of the last; the first and, on an even
// width, the last pixel take 3/4 of `near` and 1/4 of `far`.
void spread(const std::uint8_t* near, const std::uint8_t* far, int width, std::uint8_t* out) {
    out[0] = std::uint8_t((3 * near[0] + far[0] + 2) >> 2);
    const int pairs = (width - 1) / 2;
    for (int x = 1; x <= pairs; ++x) {
        const int left = near[x - 1];
        const int right = near[x];
        const int far_left = far[x - 1];
        const int far_right = far[x];
        out[2 * x - 1] =
            std::uint8_t((((left + 3 * right + 3 * far_left + far_right + 8) >> 3) + left) >> 1);
        out[2 * x] =
            std::uint8_t((((3 * left + right + far_left + 3 * far_right + 8) >> 3) + right) >> 1);
    }
    if (width % 2 == 0) {
        out[width - 1] = std::uint8_t((3 * near[pairs] + far[pairs] + 2) >> 2);
    }
}

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Memory straight from the system, in huge pages where it gives them, and given back from its
// start as it is done with. Every page first written costs a fault, and on a virtual machine the
// faults of a 4000 × 3000 picture's planes in 4 KiB pages took 45 ms, a third of its decoding.
class Mapping final {
public:
    explicit Mapping(std::size_t bytes) : _length(bytes + HUGE_PAGE) {
        _start = mmap(nullptr, _length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (_start == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto address = reinterpret_cast<std::uintptr_t>(_start);
        _data = static_cast<std::uint8_t*>(_start) + (HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE;
#ifdef MADV_HUGEPAGE
        // Only a hint: without it the pages are small.
        madvise(_data, bytes, MADV_HUGEPAGE);
#endif
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        munmap(_start, _length);
    }

    std::uint8_t* data() const {
        return _data;
    }

    // The first `bytes` are no longer read or written: the whole huge pages among them go back to
    // the system.
    void release_front(std::size_t bytes) {
        const std::size_t whole = bytes / HUGE_PAGE * HUGE_PAGE;
        if (whole > _released) {
            madvise(_data + _released, whole - _released, MADV_DONTNEED);
            _released = whole;
        }
    }

private:
    std::size_t _length;
    void* _start;
    std::uint8_t* _data;
    std::size_t _released = 0;
};

// A plane of samples as libwebp decodes it.
class Plane final {
public:
    Plane(int width, int height)
        : _width(std::size_t(width)), _bytes(_width * std::size_t(height)), _memory(_bytes) {}

    std::uint8_t* data() const { return _memory.data(); }
    int stride() const { return int(_width); }
    std::size_t bytes() const { return _bytes; }
    const std::uint8_t* row(int y) const { return data() + std::size_t(y) * _width; }

    // Rows before `rows` are no longer needed.
    void release_rows(int rows) { _memory.release_front(std::size_t(std::max(rows, 0)) * _width); }

private:
    std::size_t _width;
    std::size_t _bytes;
    Mapping _memory;
};

// The picture's planes as libwebp decodes them: luma and alpha whole, colour at half the size.
class Planes final {
public:
    Planes(QSize size, bool alpha)
        : _width(size.width()), _height(size.height()), _luma(_width, _height),
          _blue((_width + 1) / 2, (_height + 1) / 2), _red((_width + 1) / 2, (_height + 1) / 2) {
        if (alpha) {
            _alpha.emplace(_width, _height);
        }
    }

    // The bytes they take at most.
    static qint64 bytes(QSize size, bool alpha) {
        const qint64 luma = qint64(size.width()) * size.height();
        const qint64 colour = qint64((size.width() + 1) / 2) * ((size.height() + 1) / 2);
        return luma * (alpha ? 2 : 1) + 2 * colour;
    }

    // Where libwebp decodes to.
    void point(WebPDecBuffer& output) const {
        output.colorspace = _alpha ? MODE_YUVA : MODE_YUV;
        output.is_external_memory = 1;
        output.u.YUVA = {
            _luma.data(),   _blue.data(),   _red.data(),   _alpha ? _alpha->data() : nullptr,
            _luma.stride(), _blue.stride(), _red.stride(), _alpha ? _alpha->stride() : 0,
            _luma.bytes(),  _blue.bytes(),  _red.bytes(),  _alpha ? _alpha->bytes() : 0};
    }

    // Row y in RGB, premultiplied, once the decoded rows reach its colour samples. The colour of
    // an odd row comes mostly from the samples above it, that of an even row from those below,
    // each with the nearest other row of samples (the same row at the picture's top and bottom).
    // Rows are converted in order, and those no later row needs are given back.
    void convert(int y, QRgb* out) {
        const int near = y / 2;
        const int last_colour = (_height - 1) / 2;
        const int far = y % 2 == 1 ? std::min(near + 1, last_colour) : std::max(near - 1, 0);
        _spread_blue.resize(std::size_t(_width));
        _spread_red.resize(std::size_t(_width));
        spread(_blue.row(near), _blue.row(far), _width, _spread_blue.data());
        spread(_red.row(near), _red.row(far), _width, _spread_red.data());
        // Plain arrays and a branchless loop, which the compiler turns into vector instructions:
        // a third of the time of the loop as it reads most simply, on the resampling thread that
        // must keep pace with the decoding.
        const std::uint8_t* luma = _luma.row(y);
        const std::uint8_t* blues = _spread_blue.data();
        const std::uint8_t* reds = _spread_red.data();
        const int width = _width;
        for (int x = 0; x < width; ++x) {
            const int lightness = product(luma[x], 19077);
            const int red_sample = clipped(lightness + product(reds[x], 26149) - 14234);
            const int green_sample =
                clipped(lightness - product(blues[x], 6419) - product(reds[x], 13320) + 8708);
            const int blue_sample = clipped(lightness + product(blues[x], 33050) - 17685);
            out[x] = qRgb(red_sample, green_sample, blue_sample);
        }
        if (_alpha) {
            const std::uint8_t* alpha = _alpha->row(y);
            for (int x = 0; x < width; ++x) {
                out[x] = qPremultiply(qRgba(qRed(out[x]), qGreen(out[x]), qBlue(out[x]), alpha[x]));
            }
        }
        _luma.release_rows(y + 1);
        if (_alpha) {
            _alpha->release_rows(y + 1);
        }
        // The next row's colour comes from its own half row and the one before at the earliest.
        _blue.release_rows((y + 1) / 2 - 1);
        _red.release_rows((y + 1) / 2 - 1);
    }

    // The decoded rows from which row y can be made.
    static int rows_needed(int y, int height) { return std::min(y + 2, height); }

private:
    int _width;
    int _height;
    Plane _luma;
    Plane _blue; // U
    Plane _red;  // V
    std::optional<Plane> _alpha;
    std::vector<std::uint8_t> _spread_blue;
    std::vector<std::uint8_t> _spread_red;
};

using Decoder = std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)>;

// One decoding: libwebp's incremental decoder fills the planes on the decoding thread, and each
// row is made RGB on the resampling one once the rows it needs are in.
class WebpDecoding final : public StreamDecoding {
public:
    WebpDecoding(std::shared_ptr<QIODevice> file, std::filesystem::path path, WebpStill still)
        : _file(std::move(file)), _path(std::move(path)), _size(still.size),
          _file_bytes(_file->size()), _bytes(std::size_t(_file_bytes)),
          _planes(still.size, still.alpha), _row(std::size_t(still.size.width())) {}

    void decode() override {
        _file->seek(0);
        const qint64 read = _file->read(reinterpret_cast<char*>(_bytes.data()), _file_bytes);
        _file->seek(0);
        if (read != _file_bytes) {
            throw undecodable();
        }
        WebPDecoderConfig config;
        if (WebPInitDecoderConfig(&config) == 0) {
            throw std::bad_alloc();
        }
        _planes.point(config.output);
        const Decoder decoder(WebPIDecode(nullptr, 0, &config), WebPIDelete);
        if (!decoder) {
            throw std::bad_alloc();
        }
        const qint64 part = std::max(SMALLEST_PART, _file_bytes / PARTS);
        for (qint64 given = 0; given < _file_bytes && !closed();) {
            given = std::min(_file_bytes, given + part);
            const VP8StatusCode status =
                WebPIUpdate(decoder.get(), _bytes.data(), std::size_t(given));
            if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
                throw undecodable();
            }
            int rows = 0;
            WebPIDecGetYUVA(decoder.get(), &rows, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr);
            decoded(rows);
            if (status == VP8_STATUS_OK) {
                return;
            }
        }
        if (!closed()) {
            // Every byte given, and the picture still wants more.
            throw undecodable();
        }
    }

    QRgb* row(int y) override {
        {
            const int needed = Planes::rows_needed(y, _size.height());
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [&] { return _closed || _decoded >= needed; });
            if (_decoded < needed) {
                return nullptr;
            }
        }
        _planes.convert(y, _row.data());
        return _row.data();
    }

    void taken(int /*y*/) override {}

    void close() override {
        {
            const std::lock_guard lock(_mutex);
            _closed = true;
        }
        _changed.notify_all();
    }

private:
    bool closed() {
        const std::lock_guard lock(_mutex);
        return _closed;
    }

    void decoded(int rows) {
        {
            const std::lock_guard lock(_mutex);
            _decoded = rows;
        }
        _changed.notify_all();
    }

    Failure undecodable() const {
        return picture_failure(_path, QStringLiteral("o arquivo WEBP não pôde ser decodificado"));
    }

    std::shared_ptr<QIODevice> _file;
    std::filesystem::path _path;
    QSize _size;
    qint64 _file_bytes;
    Mapping _bytes; // the file's, which libwebp reads in place
    Planes _planes;
    std::vector<QRgb> _row;
    std::mutex _mutex;
    std::condition_variable _changed;
    int _decoded = 0;
    bool _closed = false;
};

// The still picture in the file, when it is one to stream for needed.
std::optional<WebpStill> streamed_still(QIODevice& file, NeededSize needed) {
    const std::optional<WebpStill> still = webp_still(file);
    if (!still || still->lossless || !worth_streaming(still->size, needed)) {
        return std::nullopt;
    }
    return still;
}

} // namespace

std::optional<PictureStream> open_webp_stream(std::shared_ptr<QIODevice> file,
                                              const std::filesystem::path& path,
                                              NeededSize needed) {
    const std::optional<WebpStill> still = streamed_still(*file, needed);
    if (!still) {
        return std::nullopt;
    }
    return PictureStream(still->size, [file, path, still = *still] {
        return std::make_unique<WebpDecoding>(file, path, still);
    });
}

std::optional<qint64> webp_stream_bytes(QIODevice& file, NeededSize needed) {
    const std::optional<WebpStill> still = streamed_still(file, needed);
    if (!still) {
        return std::nullopt;
    }
    // With a row in RGB and its two rows of colour spread.
    return file.size() + Planes::bytes(still->size, still->alpha) +
           qint64(still->size.width()) * (4 + 2);
}

} // namespace kestrix
