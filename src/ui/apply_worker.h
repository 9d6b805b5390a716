#pragma once

#include <QString>

#include <functional>

class QObject;

namespace kestrix {

class ScratchIcons;

// How an apply ended: the success message, or the failure's text.
struct ApplyOutcome {
    bool succeeded = false;
    QString text;
};

// Starts one apply (conversion, then installation) on a thread of its own and returns at once;
// it converts into an icon of scratch, which outlives it (wait_for_applies). report runs on the UI
// thread with the outcome, unless receiver is gone by then. Applies run one after another, so the
// window decodes one picture at a time. No two applies share a scratch icon: those given the same
// scratch each take their own from it, and any other scratch (another window's, kestrix-cli's in
// another process) has a private folder of its own.
void start_apply(QObject* receiver, ScratchIcons& scratch, const QString& folder,
                 const QString& picture, std::function<void(const ApplyOutcome&)> report);

// Ends at once the picture workers of the applies started so far, whose pictures then fail as
// stopped (an apply past its conversion is finished).
void stop_applies();

// True from the start of an apply until its outcome has reached the UI thread.
bool apply_running();

// Waits until every apply's thread has ended: the folders are left whole and the scratch icons
// are no longer written.
void wait_for_applies();

} // namespace kestrix
