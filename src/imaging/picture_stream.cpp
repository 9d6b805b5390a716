#include "picture_stream.h"

#include "lanczos.h"

#include <exception>
#include <thread>

namespace kestrix {

namespace {

// Up to twice the size it is read for, a picture is decoded whole, as cheap as a stream.
constexpr int WHOLE_UP_TO = 2;

} // namespace

bool worth_streaming(QSize picture, NeededSize needed) {
    if (needed == nullptr || !LanczosStream::takes(picture)) {
        return false;
    }
    const QSize need = needed(picture);
    return picture.width() > qint64(WHOLE_UP_TO) * need.width() ||
           picture.height() > qint64(WHOLE_UP_TO) * need.height();
}

namespace {

// The decoding thread, closed and joined however the resampling ends.
class Running final {
public:
    Running(StreamDecoding& decoding, std::exception_ptr& failure)
        : _decoding(decoding), _thread([&decoding, &failure] {
              try {
                  decoding.decode();
              } catch (...) {
                  failure = std::current_exception();
              }
              decoding.close();
          }) {}
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    ~Running() {
        _decoding.close();
        _thread.join();
    }

private:
    StreamDecoding& _decoding;
    std::thread _thread;
};

} // namespace

std::vector<QImage> PictureStream::resample(const std::vector<QSize>& sizes,
                                            const RowLayer& lay) const {
    const std::unique_ptr<StreamDecoding> decoding = _start();
    std::exception_ptr failure;
    std::vector<QImage> images;
    {
        // Decoding starts first: the filter's taps are worked out meanwhile.
        const Running running(*decoding, failure);
        LanczosStream stream(_size, sizes);
        for (int y = 0; y < _size.height(); ++y) {
            QRgb* row = decoding->row(y);
            if (row == nullptr) {
                break;
            }
            if (lay) {
                lay(y, row, _size.width());
            }
            stream.add_row(row);
            decoding->taken(y);
        }
        images = stream.images();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return images;
}

} // namespace kestrix
