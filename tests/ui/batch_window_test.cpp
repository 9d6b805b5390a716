/*
 * Drives BatchWindow by hand through the calls a run makes, counting, found, working and summary,
 * and reads back what its labels, bar, buttons and failure list show. No engine takes part: each
 * test makes a window, calls the slots in the order a run would, and looks child widgets up by
 * object name, type or button text. The window's answers, the cancel signal and closing, are
 * watched with a signal spy. Tests that ask isVisible or press a button show the window first,
 * because a child is not visible until its window is.
 */
#include "batch_window.h"
#include "rounded_button.h"
#include "status_bar.h"
#include "window_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace kestrix;

namespace {

// Callers use the result without a null check, so the object names "folder", "count" and "summary"
// must stay in step with the window.
QLabel* named_label(const QWidget& window, const char* name) {
    return window.findChild<QLabel*>(QLatin1String(name));
}

// The status strip's message: its label other than the dot.
QString status_text(const QWidget& window) {
    // The dot is a label as well, so it is told apart by its text.
    for (const QLabel* label : window.findChild<StatusBar*>()->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("●")) {
            return label->text();
        }
    }
    // Reached when the strip holds nothing but the dot; an empty text then fails the caller's
    // comparison.
    return {};
}

// Finds the list whether it is shown or hidden, so tests check its visibility separately.
QPlainTextEdit* failure_list(const QWidget& window) {
    return window.findChild<QPlainTextEdit*>(QStringLiteral("failures"));
}

// Clicks at a point inside the button's corner area. The button's action may run after this
// returns, so callers wait for its effect.
void press(RoundedButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
}

const QString ROOT = QStringLiteral("/home/ana/Música");
const QString COVERS = QStringLiteral("Usando as capas como ícones");

// Shows the window as a run starts it: counting under ROOT, then the folders found (none when
// found is negative). Returns whether the window came on screen.
bool started(BatchWindow& window, int found) {
    // The window must be on screen before the checks on visibility and the mouse presses mean
    // anything.
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    window.show_counting(ROOT);
    if (found >= 0) {
        window.show_found(found);
    }
    // Returned rather than verified here, because a QVERIFY in a helper leaves the helper alone
    // and not the test.
    return exposed;
}

} // namespace

class BatchWindowTest final : public QObject {
    Q_OBJECT

private slots:
    // The window is not shown: titles, texts and bar limits can be read from a hidden one.
    void counting_shows_the_root_and_a_moving_bar() {
        BatchWindow window(COVERS);
        window.show_counting(ROOT);
        QCOMPARE(window.windowTitle(), QStringLiteral("Usando as capas como ícones - Kestrix"));
        QCOMPARE(named_label(window, "folder")->text(), ROOT);
        QCOMPARE(status_text(window), QStringLiteral("Contando as pastas…"));
        auto* bar = window.findChild<QProgressBar*>();
        // A bar from 0 to 0 is Qt's bar of unknown length.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(button_with(window, QStringLiteral("Cancelar")));
        QVERIFY(button_with(window, QStringLiteral("Cancelar"))->isEnabled());
    }

    // The maximum equals the folders found except when there are none. The last column covers the
    // singular: 1 gives "pasta", while 0 and 40 give "pastas".
    void found_and_working_move_the_bar_data() {
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("count");

        QTest::newRow("first of many") << 40 << 0 << 40 << "0 de 40 pastas";
        QTest::newRow("in the middle") << 40 << 17 << 40 << "17 de 40 pastas";
        QTest::newRow("one folder") << 1 << 0 << 1 << "0 de 1 pasta";
        // A maximum of 0 would bring back the bar of unknown length, so the window has to use 1
        // and leave the value at 0, while the text still says 0 de 0.
        QTest::newRow("no folder keeps a bar that stands still") << 0 << 0 << 1 << "0 de 0 pastas";
    }

    void found_and_working_move_the_bar() {
        QFETCH(int, found);
        QFETCH(int, done);
        QFETCH(int, maximum);
        QFETCH(QString, count);

        BatchWindow window(COVERS);
        window.show_counting(ROOT);
        window.show_found(found);
        const QString folder = ROOT + QStringLiteral("/Álbum 7");
        // The number counts the folders finished before this one, so the bar's value and the count
        // both show 17 while the eighteenth is being worked on.
        window.show_working(folder, done);
        auto* bar = window.findChild<QProgressBar*>();
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), done);
        QCOMPARE(named_label(window, "count")->text(), count);
        QCOMPARE(named_label(window, "folder")->text(), folder);
        QCOMPARE(status_text(window), QStringLiteral("Trabalhando…"));
    }

    // The bar counts 3 folders with a cover; the summary counts 4, the one without a cover
    // included.
    void summary_without_failures_offers_only_fechar() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, 3));
        // Two of three are done and the third is in progress; no further call tells that it ended,
        // so show_summary itself has to move the bar to 3.
        window.show_working(ROOT, 2);
        const QString summary =
            QStringLiteral("4 pastas: 2 aplicadas, 1 já em dia, 1 sem capa, 0 falharam.");
        window.show_summary(summary, {}, false);

        QCOMPARE(named_label(window, "summary")->text(), summary);
        QVERIFY(named_label(window, "summary")->isVisible());
        QVERIFY(!failure_list(window)->isVisible());
        QVERIFY(!button_with(window, QStringLiteral("Copiar"))->isVisible());
        // The lookup is by current text. The cancel button has been relabelled Fechar, so none is
        // found under its old name, while Copiar still exists but is hidden.
        QVERIFY(!button_with(window, QStringLiteral("Cancelar")));
        QVERIFY(button_with(window, QStringLiteral("Fechar")));
        auto* bar = window.findChild<QProgressBar*>();
        // The last folder done ends the count.
        QCOMPARE(bar->value(), 3);
        QCOMPARE(named_label(window, "count")->text(), QStringLiteral("3 de 3 pastas"));
        QCOMPARE(named_label(window, "folder")->text(), ROOT);
        QCOMPARE(status_text(window), QStringLiteral("Concluído."));
    }

    // With failures the same finished run shows the list and the Copiar button, and the status
    // strip says that there were some.
    void summary_with_failures_lists_them() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, 3));
        const QStringList failures{
            QStringLiteral("/home/ana/Música/Só leitura: sem permissão para gravar na pasta"),
            QStringLiteral("/home/ana/Música/Capa ruim: a imagem está corrompida")};
        window.show_summary(
            QStringLiteral("4 pastas: 1 aplicada, 0 já em dia, 1 sem capa, 2 falharam."), failures,
            false);

        QPlainTextEdit* list = failure_list(window);
        QVERIFY(list->isVisible());
        QVERIFY(list->isReadOnly());
        // One line for each failure, in the order given. Splitting the text back into lines also
        // shows that nothing was added before or after them.
        QCOMPARE(list->toPlainText().split(QLatin1Char('\n')), failures);
        QVERIFY(button_with(window, QStringLiteral("Copiar"))->isVisible());
        QCOMPARE(status_text(window), QStringLiteral("Concluído, com falhas."));
    }

    // A stopped run must not jump to the end as a finished one does: the value stays at 4 of 10.
    void stopped_summary_leaves_the_bar_where_it_was() {
        BatchWindow window(QStringLiteral("Restaurando os ícones padrão"));
        window.show_counting(ROOT);
        window.show_found(10);
        window.show_working(ROOT + QStringLiteral("/b"), 4);
        const QString summary = QStringLiteral(
            "4 pastas restauradas, 0 falharam; interrompido, 6 pastas ficaram por fazer.");
        window.show_summary(summary, {}, true);

        QCOMPARE(window.findChild<QProgressBar*>()->value(), 4);
        QCOMPARE(named_label(window, "count")->text(), QStringLiteral("4 de 10 pastas"));
        QCOMPARE(status_text(window), QStringLiteral("Interrompido."));
        QCOMPARE(named_label(window, "summary")->text(), summary);
        QVERIFY(button_with(window, QStringLiteral("Fechar")));
    }

    // Cancelled while still counting: the bar stops moving.
    void stopped_while_counting_stops_the_bar() {
        // No folder count was ever told here, so the window has to replace the 0 to 0 limits by
        // itself when the summary comes.
        BatchWindow window(COVERS);
        window.show_counting(ROOT);
        window.show_summary(QStringLiteral("Interrompido antes de alterar qualquer pasta."), {},
                            true);
        auto* bar = window.findChild<QProgressBar*>();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    void cancel_emits_once_and_disables_itself() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, 5));
        window.show_working(ROOT, 1);
        // Created after the window has been set up, so it counts just what the presses and the
        // close below cause.
        QSignalSpy cancelled(&window, &BatchWindow::cancel_requested);
        RoundedButton* cancel = button_with(window, QStringLiteral("Cancelar"));
        // Two presses before the first one's action runs.
        press(cancel);
        press(cancel);
        // The first wait lets one signal arrive. The 200 ms after it give a second one, from the
        // second press, the time to show up before the count is checked again.
        QTRY_COMPARE(cancelled.count(), 1);
        QTest::qWait(200);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(cancel->text(), QStringLiteral("Cancelando…"));
        QCOMPARE(status_text(window),
                 QStringLiteral("Cancelando: terminando as pastas já começadas…"));
        // The engine goes on with the folders begun: the window still follows it.
        window.show_working(ROOT + QStringLiteral("/c"), 2);
        QCOMPARE(named_label(window, "count")->text(), QStringLiteral("2 de 5 pastas"));
        QCOMPARE(status_text(window),
                 QStringLiteral("Cancelando: terminando as pastas já começadas…"));
        // Closing now asks nothing more.
        QVERIFY(!window.close());
        // The window refused to close, since the work goes on, and did not repeat the request
        // already made.
        QCOMPARE(cancelled.count(), 1);

        // The summary gives the same button a new use: enabled again and labelled Fechar.
        window.show_summary(QStringLiteral("fim"), {}, true);
        QVERIFY(cancel->isEnabled());
        QCOMPARE(cancel->text(), QStringLiteral("Fechar"));
    }

    // Closing acts as the cancel button does while the folders are still being counted: the close
    // is refused, the signal goes out once and the button is disabled.
    void close_during_the_work_asks_to_stop_and_stays() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, -1));
        QSignalSpy cancelled(&window, &BatchWindow::cancel_requested);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!button_with(window, QStringLiteral("Cancelando…"))->isEnabled());

        // Once the engine has returned, the controller's close closes.
        window.show_summary(QStringLiteral("fim"), {}, true);
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // The close that was let through after the summary must not ask for another stop.
        QCOMPARE(cancelled.count(), 1);
    }

    // After the summary the button closes the window instead of asking for a stop, so the spy
    // stays at zero. The wait is needed because the press takes effect later.
    void fechar_closes_after_the_summary() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, 0));
        QSignalSpy cancelled(&window, &BatchWindow::cancel_requested);
        window.show_summary(
            QStringLiteral("1 pasta: 0 aplicadas, 0 já em dia, 1 sem capa, 0 falharam."), {},
            false);
        press(button_with(window, QStringLiteral("Fechar")));
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(cancelled.count(), 0);
    }

    void copiar_copies_every_failure_line() {
        BatchWindow window(COVERS);
        QVERIFY(started(window, 3));
        const QStringList failures{QStringLiteral("C:\\Música\\A: acesso negado"),
                                   QStringLiteral("C:\\Música\\B: a imagem está corrompida"),
                                   QStringLiteral("C:\\Música\\C: disco cheio")};
        window.show_summary(QStringLiteral("resumo"), failures, false);
        // Emptied first, so that text left on the clipboard by something else cannot make the
        // check pass.
        QGuiApplication::clipboard()->clear();
        press(button_with(window, QStringLiteral("Copiar")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), failures.join(QLatin1Char('\n')));

        // The list itself can be selected and copied, as any text.
        QGuiApplication::clipboard()->clear();
        QPlainTextEdit* list = failure_list(window);
        // The list is read-only, but selecting and copying must still work and give the same lines
        // as the button.
        list->selectAll();
        list->copy();
        QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')), failures);
    }

    // The path is 10 + 300 + 13 = 323 characters long, too wide for the label. The text must keep
    // both ends, the start of the path and the album's name, and put the ellipsis between them.
    void long_folder_loses_its_middle() {
        BatchWindow window(COVERS);
        const QString head = QStringLiteral("/home/ana/");
        const QString tail = QStringLiteral("/Último álbum");
        const QString folder = head + QString(300, QLatin1Char('x')) + tail;
        window.show_working(folder, 0);

        QLabel* shown = named_label(window, "folder");
        const QString text = shown->text();
        QVERIFY(text.startsWith(head));
        QVERIFY(text.endsWith(tail));
        QVERIFY(text.contains(QStringLiteral("…")));
        QVERIFY(text.size() < folder.size());
        // Measured in pixels with the label's own font, because a number of characters says little
        // about the width. The tool tip keeps the full path for the reader.
        QVERIFY(shown->fontMetrics().horizontalAdvance(text) <= shown->width());
        QCOMPARE(shown->toolTip(), folder);
    }
};

// Makes the main function with a QApplication, which widgets need.
QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
