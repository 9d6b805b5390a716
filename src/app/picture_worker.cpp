/*
 * Turns requests about an open picture into exchanges with a separate worker process, and its
 * replies into icons, previews, yes-or-no answers and costs. Each public call goes through
 * _exchange, which starts a process where none runs, sends the kind and path with the picture, and
 * turns failures into exceptions. The caller then decodes the remaining bytes and checks them
 * before returning. PictureWorkers lends these objects to threads through leases, with a mutex
 * guarding the idle list.
 */
#include "picture_worker.h"

#include "failure.h"
#include "path_text.h"
#include "picture_file.h"
#include "worker_protocol.h"

#include <QDataStream>
#include <QFile>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

using namespace worker_protocol;

constexpr std::uint64_t MEMORY = std::uint64_t(3) << 30;
constexpr int SECONDS = 30;

int positive_setting(const char* name, int otherwise) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // Unset, unreadable, zero and negative values all fall back to otherwise.
    return ok && value > 0 ? value : otherwise;
}

QString memory_text(std::uint64_t bytes) {
    constexpr std::uint64_t GIB = std::uint64_t(1) << 30;
    // Only whole GiB are shown as such: 3072 MiB gives "3 GiB", 1536 MiB stays "1536 MiB".
    return bytes % GIB == 0 ? QStringLiteral("%1 GiB").arg(bytes / GIB)
                            : QStringLiteral("%1 MiB").arg(bytes >> 20);
}

Failure ended_unexpectedly(const fs::path& path) {
    return picture_failure(path,
                           QStringLiteral("a leitura da imagem terminou de forma inesperada"));
}

} // namespace

WorkerLimits worker_limits() {
    // The setting counts MiB, so the default goes in as 3072 and the result is shifted back to
    // bytes.
    return {std::uint64_t(positive_setting("KESTRIX_WORKER_MEMORY_MIB", int(MEMORY >> 20))) << 20,
            positive_setting("KESTRIX_WORKER_SECONDS", SECONDS)};
}

PictureWorker::PictureWorker(StopAsked stop) : _limits(worker_limits()), _stop(std::move(stop)) {}

PictureWorker::~PictureWorker() = default;

IconBytes PictureWorker::icon(QFile& picture, const fs::path& path) {
    const QByteArray reply = _exchange(ICON, picture, path);
    QDataStream in(reply);
    IconBytes icon;
    in >> icon.ico >> icon.left_out;
    // A reply cut short leaves the stream's status other than Ok, so half-read fields never reach
    // the caller.
    if (in.status() != QDataStream::Ok || icon.ico.isEmpty()) {
        throw ended_unexpectedly(path);
    }
    return icon;
}

PreviewPicture PictureWorker::preview(QFile& picture, const fs::path& path, QSize box) {
    const QByteArray reply = _exchange(PREVIEW, picture, path);
    QDataStream in(reply);
    PreviewPicture preview;
    in >> preview.shown >> preview.pixels >> preview.size >> preview.left_out;
    const QSize& shown = preview.shown;
    // The pixels must match the stated size at four bytes each: 200 × 100 needs exactly 80000.
    // Widening the width first keeps the product out of int.
    if (in.status() != QDataStream::Ok || shown.width() < 1 || shown.height() < 1 ||
        shown.width() > box.width() || shown.height() > box.height() ||
        preview.pixels.size() != qsizetype(shown.width()) * shown.height() * 4) {
        throw ended_unexpectedly(path);
    }
    return preview;
}

bool PictureWorker::is_icon_file(QFile& picture, const fs::path& path) {
    const QByteArray reply = _exchange(ICON_FILE, picture, path);
    QDataStream in(reply);
    bool decodes = false;
    in >> decodes;
    if (in.status() != QDataStream::Ok) {
        throw ended_unexpectedly(path);
    }
    return decodes;
}

std::optional<qint64> PictureWorker::decoding_cost(QFile& picture, const fs::path& path) {
    const QByteArray reply = _exchange(COST, picture, path);
    QDataStream in(reply);
    bool told = false;
    qint64 bytes = 0;
    in >> told >> bytes;
    if (in.status() != QDataStream::Ok || bytes < 0) {
        throw ended_unexpectedly(path);
    }
    // The byte count is in the reply even when told is false, and is then dropped.
    return told ? std::optional<qint64>(bytes) : std::nullopt;
}

QByteArray PictureWorker::_exchange(int kind, QFile& picture, const fs::path& path) {
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out << quint8(kind) << to_qstring(path);
    }
    // Any end but ANSWERED leaves the process ended, so the next picture gets a fresh one here.
    if (!_process || !_process->running()) {
        _process = std::make_unique<WorkerProcess>(_limits);
    }
    QByteArray reply;
    switch (_process->exchange(request, picture, reply, _stop)) {
    case WorkerEnd::ANSWERED:
        break;
    case WorkerEnd::OUT_OF_TIME:
        throw picture_failure(
            path,
            QStringLiteral("a imagem levou mais de %1 s para ser desenhada").arg(_limits.seconds));
    case WorkerEnd::CRASHED:
        throw ended_unexpectedly(path);
    case WorkerEnd::STOPPED:
        throw ReadingStopped();
    }
    // The first byte is the outcome; what follows depends on it.
    QDataStream in(&reply, QIODevice::ReadOnly);
    quint8 answered = 0;
    in >> answered;
    if (answered == OUT_OF_MEMORY) {
        throw picture_failure(
            path, QStringLiteral("a imagem precisa de mais memória do que o limite de ") +
                      memory_text(_limits.memory));
    }
    if (answered == FAILED) {
        QString text;
        in >> text;
        throw Failure(text.toStdString());
    }
    if (answered != DONE) {
        throw ended_unexpectedly(path);
    }
    // Drops the outcome byte, so that the caller's stream starts at its own first field.
    return reply.mid(1);
}

PictureWorkers::Lease::~Lease() {
    // The worker goes back even when its picture failed, since its next exchange replaces an ended
    // process.
    const std::lock_guard lock(_owner._mutex);
    _owner._idle.push_back(std::move(_worker));
}

PictureWorkers::Lease PictureWorkers::take() {
    const std::lock_guard lock(_mutex);
    if (_idle.empty()) {
        // No process starts under the lock: a new PictureWorker has none until its first exchange.
        return {*this, std::make_unique<PictureWorker>(_stop)};
    }
    std::unique_ptr<PictureWorker> worker = std::move(_idle.back());
    _idle.pop_back();
    return {*this, std::move(worker)};
}

} // namespace kestrix
