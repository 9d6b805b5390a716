#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class QFile;

namespace kestrix {

// What a picture's worker may spend: its memory in all, and each picture's time, on the clock
// and on the processor.
struct WorkerLimits {
    std::uint64_t memory;
    int seconds;
};

// How an exchange with the worker ended.
enum class WorkerEnd {
    ANSWERED,
    OUT_OF_TIME, // it took longer than its limit, and was ended
    CRASHED,     // it ended by itself, without an answer
    STOPPED,     // stop said so, and it was ended
};

// The picture worker as a process of its own (kestrix-worker), held to its limits by the system:
// on Linux resource limits and a process group of its own, on Windows a job object. One source
// per system.
class WorkerProcess final {
public:
    // Starts the worker. Throws Failure with the reason when it cannot be started.
    explicit WorkerProcess(const WorkerLimits& limits);
    // Ends it at once, with anything it started.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Hands the worker the request and the open picture (its handle, never its name), then waits
    // for the whole reply, at most the limit's seconds, asking stop between moments. Anything but
    // ANSWERED leaves the worker ended.
    [[nodiscard]] WorkerEnd exchange(const QByteArray& request, QFile& picture, QByteArray& reply,
                                     const std::function<bool()>& stop);

    // False once the worker has ended.
    [[nodiscard]] bool running() const;

private:
    struct Native;
    std::unique_ptr<Native> _native;
};

// How far a reply has come in: a reply is its length (32 bits, the machine's order) and its bytes.
enum class ReplyFrame {
    PARTIAL,  // more bytes to come
    COMPLETE, // the whole reply is in
    BROKEN,   // longer than a reply may be, or more bytes than it said: no worker of ours sends it
};

// Reads what has come in so far; on COMPLETE, puts the reply's bytes into frame.
[[nodiscard]] ReplyFrame reply_frame(const QByteArray& received, QByteArray& frame);

// In the worker: waits for the next request and the picture handed with it, opened into picture.
// False when the parent is gone or has no more.
[[nodiscard]] bool receive_request(QByteArray& request, QFile& picture);

// In the worker: the reply to the last request; an empty one, before the first request, says
// that it has started.
void send_reply(const QByteArray& reply);

// In the worker, before each picture: the processor time it may take from now (Linux; on Windows
// the parent sets it on the worker's job).
void limit_processor_time(int seconds);

// The processor time, in ticks of ticks_per_second, past which a worker that has used `used` is
// ended during its next picture: `seconds` more. Never past what a signed 64-bit count holds.
[[nodiscard]] std::uint64_t processor_time_limit(std::uint64_t used, int seconds,
                                                 std::uint64_t ticks_per_second);

} // namespace kestrix
