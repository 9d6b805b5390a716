/*
 * Checks what a StatusBar shows after it is built and after each of its message calls, and where
 * its two labels sit. The colour tests read the labels through shown, which gathers texts and
 * palette colours into one value to compare. The layout test reads the labels' geometry directly
 * and needs a shown window first.
 */
#include "status_bar.h"

#include <QLabel>
#include <QTest>

using namespace kestrix;

namespace {

enum class Call { Set, SetRed, Ok, Err, Info };

struct Shown {
    QString dot;
    QString message;
    QString dot_colour;
    QString message_colour;
};

// What the strip shows, read from its two labels: the dot is the one holding "●".
Shown shown(const StatusBar& bar) {
    Shown result;
    const QList<QLabel*> labels = bar.findChildren<QLabel*>();
    // Guards the indexing below. With any other number of labels the fields stay empty, so the
    // caller's comparisons fail instead of reading past the list.
    if (labels.size() != 2) {
        return result;
    }
    // If neither label holds the dot, the second is taken for it and the caller's check of the
    // dot's text fails.
    const bool dot_first = labels[0]->text() == QStringLiteral("●");
    const QLabel* dot = labels[dot_first ? 0 : 1];
    const QLabel* message = labels[dot_first ? 1 : 0];
    result.dot = dot->text();
    result.message = message->text();
    // WindowText is the palette role a QLabel draws its plain text in.
    result.dot_colour = dot->palette().color(QPalette::WindowText).name();
    result.message_colour = message->palette().color(QPalette::WindowText).name();
    return result;
}

} // namespace

class StatusBarTest final : public QObject {
    Q_OBJECT

private slots:
    void starts_ready_in_dim_text() {
        QWidget parent;
        const StatusBar bar(&parent);
        const Shown now = shown(bar);
        QCOMPARE(now.dot, QStringLiteral("●"));
        QCOMPARE(now.message, QStringLiteral("Pronto."));
        QCOMPARE(now.dot_colour, QStringLiteral("#94a3b8"));
        QCOMPARE(now.message_colour, QStringLiteral("#94a3b8"));
    }

    void message_and_dot_take_the_colour_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("colour");

        // The enum travels as an int, a type the test data knows already, and is cast back in the
        // switch.
        QTest::newRow("set without a colour is dim") << int(Call::Set) << "#94a3b8";
        QTest::newRow("set with a colour") << int(Call::SetRed) << "#ff0000";
        QTest::newRow("ok is green") << int(Call::Ok) << "#4ade80";
        QTest::newRow("err is red") << int(Call::Err) << "#f87171";
        QTest::newRow("info is cyan") << int(Call::Info) << "#22d3ee";
    }

    void message_and_dot_take_the_colour() {
        QFETCH(int, call);
        QFETCH(QString, colour);

        QWidget parent;
        StatusBar bar(&parent);
        // Start from another colour, so that the call has to change both labels.
        bar.set(QStringLiteral("antes"), QColor(0x12, 0x34, 0x56));
        const QString msg = QStringLiteral("Imagem: foto.png (16×16px)");
        switch (Call(call)) {
        case Call::Set:
            bar.set(msg);
            break;
        case Call::SetRed:
            bar.set(msg, Qt::red);
            break;
        case Call::Ok:
            bar.ok(msg);
            break;
        case Call::Err:
            bar.err(msg);
            break;
        case Call::Info:
            bar.info(msg);
            break;
        }

        const Shown now = shown(bar);
        QCOMPARE(now.message, msg);
        QCOMPARE(now.dot, QStringLiteral("●"));
        QCOMPARE(now.message_colour, colour);
        QCOMPARE(now.dot_colour, colour);
    }

    void dot_and_message_sit_in_their_margins() {
        QWidget parent;
        StatusBar bar(&parent);
        parent.resize(700, 100);
        // The parent has no layout, so the bar is sized by hand: full width, and the height it
        // asks for itself.
        bar.resize(700, bar.sizeHint().height());
        parent.show();
        // Positions are read only once the window is up, when the bar's layout has placed the
        // labels.
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        // Here the order of the labels counts: the dot must be the first child. value gives a null
        // pointer for a missing entry, which the check below catches.
        QLabel* dot = bar.findChildren<QLabel*>().value(0);
        QLabel* message = bar.findChildren<QLabel*>().value(1);
        QVERIFY(dot && message);
        QCOMPARE(dot->text(), QStringLiteral("●"));
        QCOMPARE(dot->x(), 12);
        QCOMPARE(dot->y(), 6);
        // right() is the last column inside the label, hence the 1 before the gap of 6. A dot at x
        // 12 and 8 wide ends at 19, so the message would start at 26.
        QCOMPARE(message->x(), dot->geometry().right() + 1 + 6);
        // Column 699 is the last of 700, so the message reaches the edge with no right margin.
        QCOMPARE(message->geometry().right(), 699);
        QCOMPARE(bar.height() - message->geometry().bottom() - 1, 6);
    }
};

QTEST_MAIN(StatusBarTest)
#include "status_bar_test.moc"
