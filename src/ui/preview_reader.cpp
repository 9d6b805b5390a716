/*
 * Keeps one thread that takes the newest request, has the worker read it and posts the outcome to
 * the UI thread. Requests wait in a single slot, not a queue. Their numbers tell stale work apart
 * twice: in the stop check while the worker reads, and again just before the report runs.
 */
#include "preview_reader.h"

#include "failure_text.h"
#include "path_text.h"
#include "picture_file.h"
#include "picture_worker.h"
#include "preview_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <cstring>

namespace kestrix {

namespace {

// The preview's pixels as the worker sent them, checked by the worker's client.
QImage shown_preview(const PreviewPicture& preview) {
    const QSize& shown = preview.shown;
    QImage image(shown, QImage::Format_RGB32);
    const qsizetype row = qsizetype(shown.width()) * 4;
    for (int y = 0; y < shown.height(); ++y) {
        // Rows lie in pixels without gaps: at width 640, row 2 starts at byte 2 * 2560 = 5120.
        std::memcpy(image.scanLine(y), preview.pixels.constData() + y * row, std::size_t(row));
    }
    return image;
}

PreviewOutcome read_preview(PictureWorker& worker, const QString& path) {
    try {
        QFile file;
        open_picture(file, to_path(path));
        PreviewPicture preview = worker.preview(file, to_path(path), PREVIEW_BOX);
        return {true, shown_preview(preview), preview.size, std::move(preview.left_out), {}};
    } catch (const std::exception& error) {
        return {false, {}, {}, {}, QString::fromStdString(failure_text(error))};
    }
}

} // namespace

PreviewReader::PreviewReader() : _thread(start_joined_thread([this] { _serve(); })) {}

PreviewReader::~PreviewReader() {
    {
        const std::lock_guard lock(_mutex);
        _ending = true;
    }
    _asked.notify_one();
    _thread.reset();
}

void PreviewReader::read(QObject* receiver, const QString& path,
                         std::function<void(const PreviewOutcome&)> report) {
    {
        const std::lock_guard lock(_mutex);
        // With 4 being read, asking for 5 makes _newest differ from _serving and so stops 4.
        // Asking for 6 before 5 is taken up overwrites it, and 5 is never read.
        _next = Request{receiver, path, std::move(report), ++_newest};
    }
    _asked.notify_one();
}

void PreviewReader::_serve() {
    PictureWorker worker([this] {
        const std::lock_guard lock(_mutex);
        return _ending || _newest != _serving;
    });
    for (;;) {
        Request request;
        {
            std::unique_lock lock(_mutex);
            _asked.wait(lock, [this] { return _ending || _next.has_value(); });
            if (_ending) {
                return;
            }
            request = std::move(*_next);
            _next.reset();
            _serving = request.number;
        }
        // Runs with the mutex released, because the worker's stop check locks it and read() must
        // not wait for a whole picture.
        PreviewOutcome outcome = read_preview(worker, request.path);
        // Posted to the application, which outlives any window: the window may be gone by now.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, receiver = QPointer<QObject>(request.receiver), number = request.number,
             outcome = std::move(outcome), report = std::move(request.report)] {
                // The receiver is tested first: it owns this reader, so once it is gone _newest
                // must not be touched.
                if (receiver && number == _newest) {
                    report(outcome);
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace kestrix
