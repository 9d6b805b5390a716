#pragma once

#include <QString>

#include <functional>

class QObject;

namespace kestrix {

// How an apply ended: the success message, or the failure's text.
struct ApplyOutcome {
    bool succeeded = false;
    QString text;
};

// Starts one apply (conversion, then installation) on a detached thread and returns at once.
// report runs on the UI thread with the outcome, unless receiver is gone by then. Applies run one
// after another, so no two of them write scratch_ico at the same time, and each installs its own
// picture.
void start_apply(QObject* receiver, const QString& folder, const QString& picture,
                 const QString& scratch_ico, std::function<void(const ApplyOutcome&)> report);

// True while an apply's thread is still at work. The program then ends without waiting for it.
bool apply_running();

} // namespace kestrix
