/*
 * Runs a covers or restore batch on a thread of its own and turns its progress and outcome into Qt
 * signals. start() hands over to _run(), whose observer emits found and working as the batch goes,
 * and finished ends the run. A stop request crosses to that thread through the atomic _stop, while
 * _running and _window_closed are touched on the object's own thread only. Connect the window
 * before start(), which emits counting, and on a failed preparation finished too, before it
 * returns.
 */
#include "batch_run.h"

#include "batch.h"
#include "covers.h"
#include "failure_text.h"
#include "folder_icon.h"
#include "kestrix.h"
#include "path_text.h"
#include "restore_tree.h"

#include <QEvent>

#include <exception>

namespace kestrix {

namespace {

QStringList qt_texts(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list << QString::fromStdString(text);
    }
    return list;
}

// Tells the run's signals; called on the run's thread, so every signal is queued.
class SignalledBatch final : public BatchObserver {
public:
    explicit SignalledBatch(BatchRun& run) : _run(run) {}

    void found(std::size_t folders) override { emit _run.found(static_cast<int>(folders)); }

    void working(std::size_t done, const std::filesystem::path& folder) override {
        emit _run.working(to_qstring(folder), static_cast<int>(done));
    }

    // The window lists the failures once, with the summary.
    void finished(const std::filesystem::path& /*folder*/,
                  const FolderResult& /*result*/) override {}

private:
    BatchRun& _run;
};

const QString COVERS_OPTION = QStringLiteral("--capas");
const QString RESTORE_OPTION = QStringLiteral("--restaurar-tudo");

} // namespace

std::optional<BatchTask> batch_task(const QString& option) {
    if (option == COVERS_OPTION) {
        return BatchTask::COVERS;
    }
    if (option == RESTORE_OPTION) {
        return BatchTask::RESTORE;
    }
    return std::nullopt;
}

QString batch_problem(const std::vector<std::filesystem::path>& arguments) {
    // The size test comes first, so arguments[1] exists when it is read. --capas --restaurar-tudo
    // has the right count but still gets the usage text, as its second word is an option, not a
    // folder.
    if (arguments.size() != 2 || batch_task(to_qstring(arguments[1]))) {
        return QStringLiteral("Use %1 PASTA ou %2 PASTA, com uma única pasta.")
            .arg(COVERS_OPTION, RESTORE_OPTION);
    }
    try {
        require_folder(arguments[1]);
    } catch (const std::exception& error) {
        return QString::fromStdString(failure_text(error));
    }
    return {};
}

BatchRun::BatchRun(BatchTask task, QString root, QObject* parent)
    : QObject(parent), _task(task), _root(std::move(root)),
      _scratch(temp_folder(), QStringLiteral("kestrix")) {
    // Connected before drive() can connect the window, so _running is already false when that slot
    // closes the window, and this close is not noted as one made during the run.
    connect(this, &BatchRun::finished, this, [this] { _running = false; });
}

BatchRun::~BatchRun() {
    // _thread is the last member declared, so it is destroyed first and waits for the run while
    // _scratch and _stop still exist.
    _stop = true;
}

QString BatchRun::title(BatchTask task) {
    return task == BatchTask::COVERS ? QStringLiteral("Usando as capas como ícones")
                                     : QStringLiteral("Restaurando o ícone padrão");
}

void BatchRun::start() {
    _running = true;
    emit counting(_root);
    // Made here, on the UI thread: under Wine a window whose apply thread made it hung at its
    // exit.
    if (_task == BatchTask::COVERS) {
        try {
            _scratch.prepare();
        } catch (const std::exception& error) {
            emit finished(QString::fromStdString(failure_text(error)), {}, false);
            return;
        }
    }
    _thread = start_joined_thread([this] { _run(); });
}

void BatchRun::follow(QObject* window) {
    window->installEventFilter(this);
}

bool BatchRun::eventFilter(QObject* watched, QEvent* event) {
    // The close is only noted here; the event still goes on to the window.
    if (event->type() == QEvent::Close && _running) {
        _window_closed = true;
    }
    return QObject::eventFilter(watched, event);
}

void BatchRun::_run() {
    SignalledBatch observer(*this);
    const auto stop = [this] { return _stop.load(); };
    try {
        const BatchReport report =
            _task == BatchTask::COVERS
                ? apply_covers(to_path(_root), CoverOptions{}, _scratch, observer, stop)
                : restore_tree(to_path(_root), LinuxDesktops::INCLUDED, observer, stop);
        emit finished(QString::fromStdString(report.summary), qt_texts(report.failures),
                      report.stopped);
    } catch (const std::exception& error) {
        // A failure also ends in finished, or _running would stay true and the window would wait
        // for a summary. With no report to ask, the flag tells whether a stop was requested.
        emit finished(QString::fromStdString(failure_text(error)), {}, _stop.load());
    }
}

} // namespace kestrix
