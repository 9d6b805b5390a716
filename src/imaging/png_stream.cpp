#include "png_stream.h"

#include "failure.h"
#include "picture.h"

#include <QRgba64>
#include <QtEndian>

#include <spng.h>

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

namespace kestrix {

namespace {

// Rows decoded ahead of the resampler: enough to keep both threads busy, few enough to be small.
constexpr int QUEUED_ROWS = 16;
constexpr int HEADER_BYTES = 33; // signature, then the header chunk whole
constexpr int ADAM7 = 1;
constexpr int DEEP_BITS = 16;

struct Header final {
    QSize size;
    bool deep = false;
    bool interlaced = false;
};

std::optional<Header> read_header(QIODevice& file) {
    file.seek(0);
    const QByteArray bytes = file.read(HEADER_BYTES);
    file.seek(0);
    if (bytes.size() < HEADER_BYTES || !bytes.startsWith("\x89PNG\r\n\x1a\n") ||
        bytes.mid(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const quint32 width = qFromBigEndian<quint32>(bytes.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes.constData() + 20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        return std::nullopt;
    }
    return Header{QSize(int(width), int(height)), bytes[24] == DEEP_BITS, bytes[28] == ADAM7};
}

// Whether a picture of this header is streamed when read for needed.
bool streams(const Header& header, NeededSize needed) {
    return !header.interlaced && worth_streaming(header.size, needed);
}

// Rows handed from the decoding thread to the resampling one through a ring of a few.
class RowQueue final {
public:
    explicit RowQueue(int width)
        : _width(std::size_t(width)), _rows(_width * std::size_t(QUEUED_ROWS)) {}

    // A free row to decode into, or null once the queue is closed.
    QRgb* to_fill() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _closed || _filled - _taken < QUEUED_ROWS; });
        return _closed ? nullptr : slot(_filled);
    }

    void filled() {
        {
            const std::lock_guard lock(_mutex);
            ++_filled;
        }
        _changed.notify_all();
    }

    // The next decoded row, or null once the queue is closed before it.
    QRgb* next() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _closed || _filled > _taken; });
        return _filled > _taken ? slot(_taken) : nullptr;
    }

    void taken() {
        {
            const std::lock_guard lock(_mutex);
            ++_taken;
        }
        _changed.notify_all();
    }

    void close() {
        {
            const std::lock_guard lock(_mutex);
            _closed = true;
        }
        _changed.notify_all();
    }

private:
    QRgb* slot(long long row) { return _rows.data() + std::size_t(row % QUEUED_ROWS) * _width; }

    std::size_t _width;
    std::vector<QRgb> _rows;
    std::mutex _mutex;
    std::condition_variable _changed;
    long long _filled = 0;
    long long _taken = 0;
    bool _closed = false;
};

Failure corrupt(const std::filesystem::path& path, int error) {
    return picture_failure(path, QStringLiteral("os dados do PNG estão corrompidos (%1)")
                                     .arg(QString::fromUtf8(spng_strerror(error))));
}

int read_from(spng_ctx* /*context*/, void* user, void* destination, std::size_t length) {
    auto* file = static_cast<QIODevice*>(user);
    const qint64 read = file->read(static_cast<char*>(destination), qint64(length));
    if (read == qint64(length)) {
        return 0;
    }
    return read < 0 ? SPNG_IO_ERROR : SPNG_IO_EOF;
}

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Decodes every row into the queue as QRgb premultiplied, as Qt's reader and our conversion give
// them: 8-bit samples as they are, 16-bit ones premultiplied in 16 bits and rounded.
void decode_rows(QIODevice& file, const std::filesystem::path& path, bool deep, RowQueue& queue) {
    file.seek(0);
    const Context context(spng_ctx_new(0), spng_ctx_free);
    if (!context) {
        throw std::bad_alloc();
    }
    spng_ctx* png = context.get();
    // As libpng: a damaged critical chunk fails, a damaged ancillary one is passed over.
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    int error = spng_set_png_stream(png, read_from, &file);
    spng_ihdr header{};
    if (error == 0) {
        error = spng_get_ihdr(png, &header);
    }
    const int format = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    if (error == 0) {
        error =
            spng_decode_image(png, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    }
    if (error != 0) {
        throw corrupt(path, error);
    }
    const std::size_t width = header.width;
    std::vector<std::uint8_t> samples(width * 4 * (deep ? 2 : 1));
    for (std::uint32_t y = 0; y < header.height; ++y) {
        error = spng_decode_row(png, samples.data(), samples.size());
        if (error != 0 && !(error == SPNG_EOI && y + 1 == header.height)) {
            throw corrupt(path, error);
        }
        QRgb* row = queue.to_fill();
        if (row == nullptr) {
            return;
        }
        if (deep) {
            const auto* wide = reinterpret_cast<const std::uint16_t*>(samples.data());
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint16_t* pixel = wide + 4 * x;
                row[x] = QRgba64::fromRgba64(pixel[0], pixel[1], pixel[2], pixel[3])
                             .premultiplied()
                             .toArgb32();
            }
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* pixel = samples.data() + 4 * x;
                row[x] = qPremultiply(qRgba(pixel[0], pixel[1], pixel[2], pixel[3]));
            }
        }
        queue.filled();
    }
}

// One decoding of the PNG: libspng on the decoding thread, rows through the queue.
class PngDecoding final : public StreamDecoding {
public:
    PngDecoding(std::shared_ptr<QIODevice> file, std::filesystem::path path, QSize size, bool deep)
        : _file(std::move(file)), _path(std::move(path)), _deep(deep), _queue(size.width()) {}

    void decode() override { decode_rows(*_file, _path, _deep, _queue); }
    QRgb* row(int /*y*/) override { return _queue.next(); }
    void taken(int /*y*/) override { _queue.taken(); }
    void close() override { _queue.close(); }

private:
    std::shared_ptr<QIODevice> _file;
    std::filesystem::path _path;
    bool _deep; // 16 bits a sample
    RowQueue _queue;
};

} // namespace

std::optional<PictureStream> open_png_stream(std::shared_ptr<QIODevice> file,
                                             const std::filesystem::path& path, NeededSize needed) {
    const std::optional<Header> header = read_header(*file);
    if (!header || !streams(*header, needed)) {
        return std::nullopt;
    }
    return PictureStream(header->size, [file, path, header = *header] {
        return std::make_unique<PngDecoding>(file, path, header.size, header.deep);
    });
}

std::optional<qint64> png_stream_bytes(QIODevice& file, NeededSize needed) {
    const std::optional<Header> header = read_header(file);
    if (!header || !streams(*header, needed)) {
        return std::nullopt;
    }
    const qint64 samples = qint64(header->size.width()) * 4 * (header->deep ? 2 : 1);
    return qint64(header->size.width()) * 4 * QUEUED_ROWS + samples;
}

} // namespace kestrix
