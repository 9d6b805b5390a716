#include "picture_service.h"

#include "failure.h"
#include "failure_text.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "picture.h"
#include "picture_checks.h"
#include "picture_worker.h"
#include "preview_image.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QDataStream>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <new>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

using namespace worker_protocol;

// libjpeg-turbo's own bound for progressive files from outside.
constexpr int MAX_JPEG_SCANS = 500;

// Set in the worker when Qt says an allocation failed (QImage gives a null image then, which a
// decoder reports as a picture it cannot read).
std::atomic<bool> memory_ran_out{false};

void note_memory_ran_out(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Qt's images, and libpng and libjpeg through Qt's handlers.
    if (message.contains(u"out of memory", Qt::CaseInsensitive) ||
        message.contains(u"insufficient memory", Qt::CaseInsensitive)) {
        memory_ran_out = true;
    }
}

QByteArray answer(const std::function<void(QDataStream&)>& work) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << quint8(DONE);
    work(out);
    return reply;
}

QByteArray refusal(Answer kind, const QString& text = {}) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << quint8(kind) << text;
    return reply;
}

// Thrown in the worker for a picture that needs more memory than it may have.
struct NeedsMoreMemory {};

// Refuses, before any decoding, a picture whose own bytes say it would cost more than its worker
// may spend: a JPEG with more scans than libjpeg's advice allows, or a raster whose pixels, as
// they are really decoded for needed (see decoding_bytes), pass the memory.
void check_cost(QIODevice& picture, const fs::path& path, NeededSize needed,
                const WorkerLimits& limits) {
    if (picture.peek(3) == QByteArray::fromHex("ffd8ff")) {
        const int scans = jpeg_scan_count(picture);
        picture.seek(0);
        if (scans > MAX_JPEG_SCANS) {
            throw picture_failure(path, QStringLiteral("o arquivo JPEG tem %1 varreduras, mais que "
                                                       "o limite de %2")
                                            .arg(scans)
                                            .arg(MAX_JPEG_SCANS));
        }
    }
    const std::optional<qint64> bytes = decoding_bytes(picture, needed);
    if (bytes && std::uint64_t(*bytes) > limits.memory) {
        throw NeedsMoreMemory();
    }
}

// The worker's answer to one request: the icon or the preview, or why there is none.
QByteArray serve(const QByteArray& request, QFile& picture, const WorkerLimits& limits) {
    QDataStream in(request);
    quint8 kind = 0;
    QString name;
    in >> kind >> name;
    const fs::path path = to_path(name);
    memory_ran_out = false;
    // A failed allocation leaves ENOMEM, where the decoder that saw it only says it failed.
    errno = 0;
    // A worker that crashes on the picture of that name, for the tests of what its parent does
    // then.
    if (const QString crash = qEnvironmentVariable("KESTRIX_WORKER_CRASH_TEST");
        !crash.isEmpty() && to_qstring(path.filename()) == crash) {
        std::abort();
    }
    try {
        if (kind == COST) {
            std::optional<qint64> bytes;
            try {
                bytes = decoding_bytes(picture, icon_reading_size);
            } catch (const Failure&) {
                // The icon's request says why it cannot be read.
                bytes = 0;
            }
            return answer([&](QDataStream& out) { out << bytes.has_value() << bytes.value_or(0); });
        }
        check_cost(picture, path, kind == PREVIEW ? preview_size : icon_reading_size, limits);
        if (kind == ICON_FILE) {
            return answer([&](QDataStream& out) { out << kestrix::is_icon_file(picture, path); });
        }
        if (kind == ICON) {
            return answer([&](QDataStream& out) {
                QByteArray ico;
                const QStringList left_out = image_to_ico(picture, path, ico);
                out << ico << left_out;
            });
        }
        return answer([&](QDataStream& out) {
            const Picture read = read_picture(picture, path, preview_size);
            // Opaque: the board lies under all of it. Sent as its pixels, which the window checks
            // against the preview's box, never as a file of some format to decode.
            const QImage shown = preview_image(read).convertToFormat(QImage::Format_RGB32);
            QByteArray pixels;
            for (int y = 0; y < shown.height(); ++y) {
                pixels.append(reinterpret_cast<const char*>(shown.constScanLine(y)),
                              qsizetype(shown.width()) * 4);
            }
            out << shown.size() << pixels << picture_size(read) << left_out_of(read);
        });
    } catch (const NeedsMoreMemory&) {
        return refusal(OUT_OF_MEMORY);
    } catch (const std::bad_alloc&) {
        return refusal(OUT_OF_MEMORY);
    } catch (const std::exception& error) {
        if (memory_ran_out || errno == ENOMEM) {
            return refusal(OUT_OF_MEMORY);
        }
        return refusal(FAILED, QString::fromStdString(failure_text(error)));
    }
}

} // namespace

int serve_pictures() {
    qInstallMessageHandler(note_memory_ran_out);
    const WorkerLimits limits = worker_limits();
    send_reply({});
    QByteArray request;
    QFile picture;
    while (receive_request(request, picture)) {
        limit_processor_time(limits.seconds);
        send_reply(serve(request, picture, limits));
        picture.close();
    }
    return 0;
}

} // namespace kestrix
