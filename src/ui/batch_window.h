#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace kestrix {

class RoundedButton;
class StatusBar;

// The small window that follows a run over a folder and every folder below it: what it is doing
// and where, a bar of the folders done, "Cancelar", and at the end the summary with the failures.
// It only shows what it is told and asks for the stop; whoever runs the work decides when it ends.
class BatchWindow final : public QWidget {
    Q_OBJECT

public:
    // title: what the run does, e.g. "Usando as capas como ícones"
    explicit BatchWindow(const QString& title, QWidget* parent = nullptr);

public slots:
    void show_counting(const QString& root);            // the walk is counting folders
    void show_found(int folders);                       // the bar's maximum
    void show_working(const QString& folder, int done); // folder in work, folders done
    // The end: the summary line as kestrix-cli prints it, each failure as "PASTA: motivo"
    // (a list that can be selected and copied), "Fechar" instead of "Cancelar".
    // stopped: the run was cancelled (the summary says how many were left).
    void show_summary(const QString& summary, const QStringList& failures, bool stopped);

signals:
    void cancel_requested(); // "Cancelar" pressed, or the window closed during the work

protected:
    // During the work a close only asks for the stop: the folders begun are finished first.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui(const QString& title);
    void _show_folder(const QString& folder);
    void _show_count(int done);
    void _stop();
    void _press_main();
    void _copy_failures();

    bool _stopping = false;
    bool _finished = false;
    int _found = 0;
    // The folder the walk started from, shown again at the end.
    QString _root;
    QLabel* _doing = nullptr;
    QLabel* _folder = nullptr;
    QProgressBar* _bar = nullptr;
    QLabel* _count = nullptr;
    QLabel* _summary = nullptr;
    QPlainTextEdit* _failures = nullptr;
    RoundedButton* _copy = nullptr;
    RoundedButton* _main = nullptr;
    StatusBar* _status = nullptr;
};

} // namespace kestrix
