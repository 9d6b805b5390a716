#pragma once

#include "worker_process.h"

#include <QByteArray>
#include <QSize>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class QFile;

namespace kestrix {

// What one picture may cost its worker: 3 GiB of memory (twice the largest picture accepted, 1 GiB
// of pixels, and the program besides) and 30 s, on the clock and on the processor. For the tests,
// KESTRIX_WORKER_MEMORY_MIB and KESTRIX_WORKER_SECONDS set others.
[[nodiscard]] WorkerLimits worker_limits();

// A picture's icon as the worker made it: the whole icon file, and what an SVG uses that was not
// drawn (VectorPicture::left_out).
struct IconBytes {
    QByteArray ico;
    QStringList left_out;
};

// A picture's preview as the worker drew it (preview_image): its size and its opaque 32-bit
// pixels, row after row; the picture's own size and what an SVG uses that was not drawn.
struct PreviewPicture {
    QSize shown;
    QByteArray pixels;
    QSize size;
    QStringList left_out;
};

// Asked between moments of a wait: true ends the worker at once.
using StopAsked = std::function<bool()>;

// Thrown for a picture whose reading was stopped: nothing was made of it.
class ReadingStopped final : public std::runtime_error {
public:
    ReadingStopped() : std::runtime_error("Interrompido antes de alterar a pasta.") {}
};

// Reads, decodes and draws pictures from outside in a worker process (kestrix-worker), never in
// the program that holds the folders or the window: a picture that would take more memory or time
// than worker_limits, or crash its decoder, costs that worker alone. The worker is started by the
// first picture and kept for the next ones; one that ended is started anew by the next. One
// picture at a time: each thread that converts has a worker of its own.
class PictureWorker final {
public:
    // stop, where given, is asked while a picture is read, and ends the worker when it says so:
    // the picture then fails as stopped.
    explicit PictureWorker(StopAsked stop = {});
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // The six-size icon made from the open picture, whole (image_to_ico); path names it in the
    // failures. Throws Failure with the decoder's reason, or one that says which limit the
    // picture passed, or that its reading ended unexpectedly; ReadingStopped when it was stopped.
    [[nodiscard]] IconBytes icon(QFile& picture, const std::filesystem::path& path);

    // The preview of the open picture, failing as icon does, and as a worker that went wrong
    // where its preview is not within box.
    [[nodiscard]] PreviewPicture preview(QFile& picture, const std::filesystem::path& path,
                                         QSize box);

    // True when the open picture is an icon file whose largest image decodes (is_icon_file),
    // which is installed as it is. Fails as icon does.
    [[nodiscard]] bool is_icon_file(QFile& picture, const std::filesystem::path& path);

    // What decoding the open picture for its icon will hold, as its header tells
    // (decoding_bytes): nothing where the header does not tell, 0 where the decoder cannot read
    // it (its icon then fails with the reason). Fails as icon does when the worker crashes, runs
    // out of time or is stopped.
    [[nodiscard]] std::optional<qint64> decoding_cost(QFile& picture,
                                                      const std::filesystem::path& path);

private:
    QByteArray _exchange(int kind, QFile& picture, const std::filesystem::path& path);

    WorkerLimits _limits;
    StopAsked _stop;
    std::unique_ptr<WorkerProcess> _process;
};

// Workers for threads that convert at once: each thread takes one that no other uses meanwhile,
// and gives it back for the next picture, so a batch starts no more workers than it has threads
// and each converts many pictures in turn. All of them share one stop.
class PictureWorkers final {
public:
    explicit PictureWorkers(StopAsked stop) : _stop(std::move(stop)) {}

    // A worker taken; given back when this goes.
    class Lease final {
    public:
        Lease(PictureWorkers& owner, std::unique_ptr<PictureWorker> worker)
            : _owner(owner), _worker(std::move(worker)) {}
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        PictureWorker& operator*() const { return *_worker; }

    private:
        PictureWorkers& _owner;
        std::unique_ptr<PictureWorker> _worker;
    };

    [[nodiscard]] Lease take();

private:
    StopAsked _stop;
    std::mutex _mutex;
    std::vector<std::unique_ptr<PictureWorker>> _idle;
};

} // namespace kestrix
