#include "apply_worker.h"

#include "apply_picture.h"
#include "failure_text.h"
#include "path_text.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace kestrix {

namespace {

std::atomic<int> running_applies{0};
std::mutex one_apply_at_a_time;

void worker(const QPointer<QObject>& receiver, const QString& folder, const QString& picture,
            const QString& scratch_ico, const std::function<void(const ApplyOutcome&)>& report) {
    ApplyOutcome outcome;
    {
        const std::lock_guard lock(one_apply_at_a_time);
        try {
            outcome = {true, QString::fromStdString(apply_picture(to_path(folder), to_path(picture),
                                                                  to_path(scratch_ico)))};
        } catch (const std::exception& error) {
            outcome = {false, QString::fromStdString(failure_text(error))};
        }
    }
    // Posted to the application, which outlives any window: the window may be closed by now.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, outcome, report] {
            if (receiver) {
                report(outcome);
            }
        },
        Qt::QueuedConnection);
    --running_applies;
}

} // namespace

void start_apply(QObject* receiver, const QString& folder, const QString& picture,
                 const QString& scratch_ico, std::function<void(const ApplyOutcome&)> report) {
    ++running_applies;
    std::thread(worker, QPointer<QObject>(receiver), folder, picture, scratch_ico,
                std::move(report))
        .detach();
}

bool apply_running() {
    return running_applies > 0;
}

} // namespace kestrix
