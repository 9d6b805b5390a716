#pragma once

#include "joined_thread.h"
#include "scratch_folder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

namespace kestrix {

// The batches the file managers' menus start: kestrix --capas PASTA, as kestrix-cli covers PASTA
// with its defaults, and kestrix --restaurar-tudo PASTA, as kestrix-cli restore --recursive PASTA.
enum class BatchTask { COVERS, RESTORE };

// The task the option names, when it names one.
std::optional<BatchTask> batch_task(const QString& option);

// What is wrong, in the user's words, with a batch's command line (the option, then one folder),
// or an empty text when nothing is.
QString batch_problem(const std::vector<std::filesystem::path>& arguments);

// One batch over a folder and every folder below it, run on a thread of its own. What it tells
// comes out of its signals, queued to the thread that made it; drive() shows them in a window.
class BatchRun final : public QObject {
    Q_OBJECT

public:
    BatchRun(BatchTask task, QString root, QObject* parent = nullptr);
    // Asks for the stop and waits for the folders begun.
    ~BatchRun() override;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // What the run does, for its window's title.
    static QString title(BatchTask task);

    // Starts the run, once.
    void start();

    // True from start until finished has been emitted.
    bool running() const { return _running; }

    // True once the window followed (follow) was closed during the run.
    bool window_closed() const { return _window_closed; }

    // Notes a close of the window during the run, which then closes it when it ends.
    void follow(QObject* window);

public slots:
    // The folders begun are finished, no other is begun.
    void stop() { _stop = true; }

signals:
    void counting(const QString& root);
    void found(int folders);
    void working(const QString& folder, int done);
    void finished(const QString& summary, const QStringList& failures, bool stopped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _run();

    const BatchTask _task;
    const QString _root;
    ScratchIcons _scratch;
    std::atomic<bool> _stop{false};
    bool _running = false;
    bool _window_closed = false;
    JoinedThread _thread;
};

// Shows the run in the window (BatchWindow, or any with its slots): its Cancelar and its close
// ask for the stop; at the end the window shows the summary, or closes when it was closed.
template <typename Window> void drive(BatchRun& run, Window& window) {
    QObject::connect(&run, &BatchRun::counting, &window, &Window::show_counting);
    QObject::connect(&run, &BatchRun::found, &window, &Window::show_found);
    QObject::connect(&run, &BatchRun::working, &window, &Window::show_working);
    QObject::connect(
        &run, &BatchRun::finished, &window,
        [&run, &window](const QString& summary, const QStringList& failures, bool stopped) {
            window.show_summary(summary, failures, stopped);
            if (run.window_closed()) {
                window.close();
            }
        });
    QObject::connect(&window, &Window::cancel_requested, &run, &BatchRun::stop);
    run.follow(&window);
}

} // namespace kestrix
