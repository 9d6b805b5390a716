#include "worker_process.h"

#include <cstring>

namespace kestrix {

namespace {

// Far more than the largest icon or preview: a longer reply is no reply of a worker of ours.
constexpr std::uint32_t MAX_REPLY = 64U << 20;

} // namespace

ReplyFrame reply_frame(const QByteArray& received, QByteArray& frame) {
    std::uint32_t length = 0;
    if (received.size() < qsizetype(sizeof length)) {
        return ReplyFrame::PARTIAL;
    }
    std::memcpy(&length, received.constData(), sizeof length);
    if (length > MAX_REPLY || received.size() > qsizetype(sizeof length + length)) {
        return ReplyFrame::BROKEN;
    }
    if (received.size() < qsizetype(sizeof length + length)) {
        return ReplyFrame::PARTIAL;
    }
    frame = received.mid(sizeof length);
    return ReplyFrame::COMPLETE;
}

} // namespace kestrix
