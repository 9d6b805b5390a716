#pragma once

#include "joined_thread.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class QObject;

namespace kestrix {

// What reading a picture for the preview gave: the preview, the picture's own size and what an
// SVG uses that was not drawn; or the failure's text.
struct PreviewOutcome {
    bool succeeded = false;
    QImage image;
    QSize size;
    QStringList left_out;
    QString failure;
};

// Reads the window's previews off the UI thread, in a picture worker (PictureWorker) that it
// keeps for the next one: the window answers while any picture is read.
class PreviewReader final {
public:
    PreviewReader();
    // Ends the worker at once, and its thread.
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    // Reads the picture at path; report runs on the UI thread with the outcome, unless receiver
    // (which owns this reader) is gone or a newer read was asked by then. A newer read ends an
    // older one still at work.
    void read(QObject* receiver, const QString& path,
              std::function<void(const PreviewOutcome&)> report);

private:
    struct Request {
        QObject* receiver = nullptr;
        QString path;
        std::function<void(const PreviewOutcome&)> report;
        unsigned number = 0;
    };

    void _serve();

    std::mutex _mutex;
    std::condition_variable _asked;
    std::optional<Request> _next;
    bool _ending = false;
    // The number of the newest read asked; the worker's read is given up once it is not its own.
    std::atomic<unsigned> _newest{0};
    std::atomic<unsigned> _serving{0};
    JoinedThread _thread;
};

} // namespace kestrix
