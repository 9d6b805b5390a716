/*
 * Shows the progress of a run over many folders in a fixed-size window, then its summary and list
 * of failures. The caller pushes the state in: show_counting, then show_found once the total is
 * known, show_working as folders are taken up, and show_summary at the end, which may also come
 * while counting. Two flags steer the rest. _stopping, set by the first request to cancel, keeps
 * later progress from overwriting the cancelling notice; _finished, set by show_summary, turns the
 * main button and the window's close from cancelling into closing. The window stops no work
 * itself: it emits cancel_requested and stays open until the summary arrives.
 */
#include "batch_window.h"

#include "centered_origin.h"
#include "palette_colors.h"
#include "rounded_button.h"
#include "status_bar.h"
#include "theme.h"
#include "window_pieces.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <utility>

namespace kestrix {

namespace {

constexpr int WINDOW_W = 560;
constexpr int WINDOW_H = 400;
constexpr int BODY_PAD_X = 24;
// The folder's line is as wide as the body, so that a long path is cut to exactly that width.
constexpr int FOLDER_W = WINDOW_W - 2 * BODY_PAD_X;

const RoundedButtonOptions SECONDARY{.width = 150, .height = 40, .bg = SURFACE2, .hover = BORDER};

// The singular goes with 1 alone, so 0 takes the plural: "0 de 0 pastas".
QString folders(int number) {
    return number == 1 ? QStringLiteral("pasta") : QStringLiteral("pastas");
}

} // namespace

BatchWindow::BatchWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(title + QStringLiteral(" - Kestrix"));
    fill_background(this, BG);
    set_window_icon(this);
    setFixedSize(WINDOW_W, WINDOW_H);
    // On a 1920 by 1080 screen the corner lands at (680, 340).
    move(centered_origin(screen()->size(), {WINDOW_W, WINDOW_H}));
    _build_ui(title);
}

void BatchWindow::show_counting(const QString& root) {
    _root = root;
    _doing->setText(QStringLiteral("Contando as pastas em"));
    _show_folder(root);
    // An empty range makes the bar move without a value. show_summary also reads this maximum of 0
    // as the sign that counting never ended.
    _bar->setRange(0, 0);
    _count->clear();
    if (!_stopping) {
        _status->info(QStringLiteral("Contando as pastas…"));
    }
}

void BatchWindow::show_found(int folders) {
    // The true total is kept apart from the bar's maximum: with 0 folders the bar runs to 1 while
    // the count still says 0.
    _found = folders;
    // A range of 0 to 0 would keep the bar moving as if still counting.
    _bar->setRange(0, qMax(folders, 1));
    // Comes last because it reads both _found and the bar's new maximum.
    _show_count(0);
}

void BatchWindow::show_working(const QString& folder, int done) {
    _doing->setText(QStringLiteral("Trabalhando na pasta"));
    _show_folder(folder);
    _show_count(done);
    if (!_stopping) {
        _status->info(QStringLiteral("Trabalhando…"));
    }
}

void BatchWindow::show_summary(const QString& summary, const QStringList& failures, bool stopped) {
    // From here on closeEvent accepts and the main button closes, even after a cancel.
    _finished = true;
    _doing->setText(stopped ? QStringLiteral("Interrompido em") : QStringLiteral("Concluído em"));
    // The line last held the folder being worked on; the outcome concerns the whole root.
    _show_folder(_root);
    // Stopped while still counting: an empty bar that stands still.
    if (_bar->maximum() == 0) {
        _bar->setRange(0, 1);
        _bar->setValue(0);
    }
    // A stopped run keeps the last count it showed, or none if it was still counting.
    if (!stopped) {
        _show_count(_found);
    }
    _summary->setText(summary);
    _summary->show();
    _failures->setPlainText(failures.join(QLatin1Char('\n')));
    _failures->setVisible(!failures.isEmpty());
    _copy->setVisible(!failures.isEmpty());
    _main->configure(QStringLiteral("Fechar"));
    // _stop disabled the button, so without this a cancelled run could not be closed with it.
    _main->setEnabled(true);
    // Being stopped outranks failures: the strip says so in amber even when the list below has
    // entries.
    if (stopped) {
        _status->set(QStringLiteral("Interrompido."), AMBER);
    } else if (failures.isEmpty()) {
        _status->ok(QStringLiteral("Concluído."));
    } else {
        _status->err(QStringLiteral("Concluído, com falhas."));
    }
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    if (_finished) {
        event->accept();
        return;
    }
    // The request to close is not remembered: after the summary the user closes the window again.
    event->ignore();
    _stop();
}

void BatchWindow::_build_ui(const QString& title) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    root->addWidget(header(this, title, ThemeFont{ThemeFont::Family::UI, 14, true},
                           QStringLiteral("Kestrix"), 16));
    root->addWidget(rule(this));

    auto* body = new QFrame(this);
    fill_background(body, BG);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(BODY_PAD_X, 18, BODY_PAD_X, 18);
    column->setSpacing(0);
    root->addWidget(body, 1);

    // Fusion draws the bar and the list's scroll bars in the palette's colours on every system,
    // and moves the bar while counting.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // setStyle does not take ownership, so the window owns this one style, which the bar and the
    // list share.
    fusion->setParent(this);

    _doing = label(body, QString(), ThemeFont{ThemeFont::Family::UI, 10, true}, ACCENT_GLOW);
    column->addWidget(_doing);
    column->addSpacing(4);
    _folder = label(body, QString(), FONT_MONO, TEXT);
    _folder->setObjectName(QStringLiteral("folder"));
    _folder->setFixedWidth(FOLDER_W);
    column->addWidget(_folder);
    column->addSpacing(14);

    _bar = new QProgressBar(body);
    _bar->setStyle(fusion);
    set_color(_bar, QPalette::Highlight, ACCENT);
    set_color(_bar, QPalette::Base, SURFACE2);
    set_color(_bar, QPalette::Window, SURFACE2);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(12);
    _bar->setRange(0, 0);
    column->addWidget(_bar);
    column->addSpacing(6);
    _count = label(body, QString(), FONT_SMALL, TEXT_DIM);
    _count->setObjectName(QStringLiteral("count"));
    column->addWidget(_count);
    column->addSpacing(14);

    _summary = label(body, QString(), FONT_BODY, TEXT);
    _summary->setObjectName(QStringLiteral("summary"));
    _summary->setWordWrap(true);
    _summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _summary->hide();
    column->addWidget(_summary);
    column->addSpacing(8);

    _failures = new QPlainTextEdit(body);
    _failures->setObjectName(QStringLiteral("failures"));
    _failures->setReadOnly(true);
    _failures->setStyle(fusion);
    _failures->setFont(FONT_MONO);
    _failures->setFrameStyle(QFrame::Box | QFrame::Plain);
    // WindowText colours the plain frame and Text the failures themselves.
    for (const auto& [role, color] : {std::pair{QPalette::Base, SURFACE2},
                                      {QPalette::Window, SURFACE2},
                                      {QPalette::Button, BORDER},
                                      {QPalette::Highlight, ACCENT_DARK},
                                      {QPalette::HighlightedText, TEXT},
                                      {QPalette::Text, DANGER},
                                      {QPalette::WindowText, BORDER}}) {
        set_color(_failures, role, color);
    }
    _failures->hide();
    // Only the list grows: while it is hidden the stretch below takes the room.
    column->addWidget(_failures, 1);
    column->addStretch(0);
    column->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    _copy = new RoundedButton(
        body, QStringLiteral("Copiar"), [this] { _copy_failures(); }, SECONDARY);
    _copy->hide();
    buttons->addWidget(_copy);
    buttons->addStretch(1);
    _main = new RoundedButton(
        body, QStringLiteral("Cancelar"), [this] { _press_main(); }, SECONDARY);
    buttons->addWidget(_main);
    column->addLayout(buttons);

    root->addWidget(rule(this));
    _status = new StatusBar(this);
    root->addWidget(_status);
    _status->info(QStringLiteral("Começando…"));
}

// A long path loses its middle, so that both the drive or root and the folder's name show.
void BatchWindow::_show_folder(const QString& folder) {
    _folder->setText(_folder->fontMetrics().elidedText(folder, Qt::ElideMiddle, FOLDER_W));
    // The label may hold a shortened path; the tooltip keeps it whole.
    _folder->setToolTip(folder);
}

void BatchWindow::_show_count(int done) {
    // QProgressBar ignores a value outside its range, so a count above the maximum would leave the
    // bar where it was.
    _bar->setValue(qMin(done, _bar->maximum()));
    // The noun follows the total, not the count done: "1 de 12 pastas", but "1 de 1 pasta".
    _count->setText(QStringLiteral("%1 de %2 %3").arg(done).arg(_found).arg(folders(_found)));
}

void BatchWindow::_stop() {
    // Pressing the button and then closing the window, or closing it repeatedly, emits the signal
    // once.
    if (_stopping) {
        return;
    }
    _stopping = true;
    _main->configure(QStringLiteral("Cancelando…"));
    _main->setEnabled(false);
    _status->set(QStringLiteral("Cancelando: terminando as pastas já começadas…"), AMBER);
    // Emitted last: a directly connected slot may call show_summary at once, and its final texts
    // must not be overwritten by the cancelling ones.
    emit cancel_requested();
}

void BatchWindow::_press_main() {
    if (_finished) {
        // Passes through closeEvent, which accepts because _finished is set.
        close();
    } else {
        _stop();
    }
}

void BatchWindow::_copy_failures() {
    QGuiApplication::clipboard()->setText(_failures->toPlainText());
}

} // namespace kestrix
