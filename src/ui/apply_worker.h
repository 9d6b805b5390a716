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

// Starts one apply (conversion, then installation) on a thread of its own and returns at once.
// report runs on the UI thread with the outcome, unless receiver is gone by then. Applies run one
// after another, so no two of them write scratch_ico at the same time, and each installs its own
// picture.
void start_apply(QObject* receiver, const QString& folder, const QString& picture,
                 const QString& scratch_ico, std::function<void(const ApplyOutcome&)> report);

// True from the start of an apply until its outcome has reached the UI thread.
bool apply_running();

// Waits until every apply's thread has ended: the folders are left whole and the scratch icons
// are no longer written.
void wait_for_applies();

} // namespace kestrix
