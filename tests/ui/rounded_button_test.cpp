/*
 * Drives a RoundedButton with synthetic pointer events and checks the colour it reports, the
 * pixels it paints, its text and how often its action has run. The tests build a fresh Fixture,
 * feed it steps through perform, then read the button or the counter. A press only schedules the
 * action, so a test has to let the event loop run before the counter can move.
 */
#include "rounded_button.h"
#include "theme.h"

#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace kestrix;

namespace {

enum class Step { Enter, Press, Release, Leave, RightPress, Relabel };

// A button on a parent of known colour, shown, with a counter behind its action.
struct Fixture {
    // Declared before the button, because members are built in order and the button's constructor
    // takes this one's address. As the QWidget parent it also deletes the button, so the plain
    // pointer below needs no delete.
    QWidget parent;
    int actions = 0;
    RoundedButton* button;

    // The action captures this, so the Fixture must stay where it was built while the button can
    // still run it. With false the button gets an empty std::function.
    explicit Fixture(bool with_action = true)
        : button(new RoundedButton(&parent, QStringLiteral("Procurar"),
                                   with_action ? std::function<void()>([this] { ++actions; })
                                               : std::function<void()>(),
                                   {.width = 130, .height = 40, .bg = SURFACE2, .hover = BORDER})) {
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, BG);
        parent.setPalette(palette);
        parent.resize(200, 100);
        button->move(10, 10);
        // Shows the button as well, since it is already a child; one added to a visible parent
        // would stay hidden until shown itself.
        parent.show();
    }

    QPoint inside() const { return {button->width() / 2, button->height() / 2}; }

    void perform(Step step) {
        switch (step) {
        case Step::Enter: {
            // The event takes one point in three systems: the button's, the window's and the
            // screen's. With the button at (10, 10), its centre (65, 20) becomes (75, 30) in the
            // parent.
            QEnterEvent event(inside(), button->mapTo(&parent, inside()),
                              button->mapToGlobal(inside()));
            QApplication::sendEvent(button, &event);
            break;
        }
        case Step::Press:
            QTest::mousePress(button, Qt::LeftButton, {}, inside());
            break;
        case Step::Release:
            QTest::mouseRelease(button, Qt::LeftButton, {}, inside());
            break;
        case Step::Leave: {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(button, &event);
            break;
        }
        case Step::RightPress:
            QTest::mousePress(button, Qt::RightButton, {}, inside());
            break;
        case Step::Relabel:
            button->configure(QStringLiteral("Outro"));
            break;
        }
    }
};

} // namespace

// Test data columns hold their values as meta types. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class RoundedButtonTest final : public QObject {
    Q_OBJECT

private slots:
    void colour_follows_the_pointer_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("expected");

        // Normal SURFACE2 #1a2436, hover BORDER #2f3b52, pressed ACCENT_GLOW #22d3ee.
        QTest::newRow("created") << QList<Step>{} << "#1a2436";
        QTest::newRow("pointer enters") << QList<Step>{Step::Enter} << "#2f3b52";
        QTest::newRow("primary press") << QList<Step>{Step::Enter, Step::Press} << "#22d3ee";
        QTest::newRow("release") << QList<Step>{Step::Enter, Step::Press, Step::Release}
                                 << "#2f3b52";
        QTest::newRow("pointer leaves") << QList<Step>{Step::Enter, Step::Leave} << "#1a2436";
        // Leaving wins over a button that is still held down: the normal colour returns without
        // waiting for the release.
        QTest::newRow("leaves while pressed")
            << QList<Step>{Step::Enter, Step::Press, Step::Leave} << "#1a2436";
        // Only the primary button presses; the others do not glow and run nothing.
        QTest::newRow("other button press")
            << QList<Step>{Step::Enter, Step::RightPress} << "#2f3b52";
        // No Leave is sent here, so it is configure itself that must drop the hover colour.
        QTest::newRow("new label under the pointer")
            << QList<Step>{Step::Enter, Step::Relabel} << "#1a2436";
    }

    void colour_follows_the_pointer() {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, expected);

        Fixture fixture;
        // The steps act on one button in turn, each starting from the state the last one left. The
        // empty list of the first row checks the untouched button.
        for (Step step : steps) {
            fixture.perform(step);
        }

        QCOMPARE(fixture.button->drawn_color().name(), expected);
        // Left of the label, inside the middle band: the button's own colour, fully opaque.
        const QImage drawn = fixture.button->grab().toImage();
        QCOMPARE(drawn.pixelColor(2, fixture.button->height() / 2).name(), expected);
    }

    void cut_corners_show_the_parent() {
        Fixture fixture;
        const QImage drawn = fixture.parent.grab().toImage();
        // Offsets count from the button's top left at (10, 10). The corner pixel must show BG,
        // (12, 12) lies past the curve, and (129, 39) is the last pixel of a 130 by 40 button.
        const QPoint corner = fixture.button->pos();
        QCOMPARE(drawn.pixelColor(corner).name(), QStringLiteral("#0b1020"));
        QCOMPARE(drawn.pixelColor(corner + QPoint(12, 12)).name(), QStringLiteral("#1a2436"));
        QCOMPARE(drawn.pixelColor(corner + QPoint(129, 39)).name(), QStringLiteral("#0b1020"));
    }

    // The label is drawn in TEXT #f8fafc, dimmed to TEXT_DIM #94a3b8 while the button is
    // disabled, which neither lights up under the pointer nor takes a press.
    void disabled_button_dims_its_label_and_runs_nothing() {
        Fixture fixture;
        // Counts exact matches only. Blended pixels at the edges of the letters are left out, so
        // the checks ask for some or none and not for a fixed number.
        const auto label_pixels = [&](const QString& colour) {
            const QImage drawn = fixture.button->grab().toImage();
            int count = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    count += drawn.pixelColor(x, y).name() == colour ? 1 : 0;
                }
            }
            return count;
        };
        QVERIFY(label_pixels(QStringLiteral("#f8fafc")) > 0);
        QCOMPARE(label_pixels(QStringLiteral("#94a3b8")), 0);

        fixture.button->setEnabled(false);
        QCOMPARE(label_pixels(QStringLiteral("#f8fafc")), 0);
        QVERIFY(label_pixels(QStringLiteral("#94a3b8")) > 0);
        fixture.perform(Step::Enter);
        QCOMPARE(fixture.button->drawn_color().name(), QStringLiteral("#1a2436"));
        fixture.perform(Step::Press);
        // The action would run from the event loop, so a zero read straight after the press would
        // prove nothing. The wait gives a wrongly scheduled run time to show up.
        QTest::qWait(200);
        QCOMPARE(fixture.actions, 0);
    }

    void relabel_changes_the_label() {
        Fixture fixture;
        fixture.perform(Step::Relabel);
        QCOMPARE(fixture.button->text(), QStringLiteral("Outro"));
    }

    void action_runs_from_the_event_loop_after_the_press() {
        Fixture fixture;
        fixture.perform(Step::Enter);
        fixture.perform(Step::Press);
        // Scheduled, not run: the pressed colour gets painted first.
        QCOMPARE(fixture.actions, 0);
        // Keeps processing events until the count matches or the timeout ends, which lets the
        // scheduled action run.
        QTRY_COMPARE(fixture.actions, 1);
    }

    void two_presses_run_the_action_twice() {
        Fixture fixture;
        fixture.perform(Step::Enter);
        fixture.perform(Step::Press);
        fixture.perform(Step::Release);
        fixture.perform(Step::Press);
        fixture.perform(Step::Release);
        // Still zero after two full clicks, so both runs are pending together; the 2 below shows
        // that the second neither replaced nor merged with the first.
        QCOMPARE(fixture.actions, 0);
        QTRY_COMPARE(fixture.actions, 2);
    }

    void leaving_before_the_release_still_runs_the_action() {
        Fixture fixture;
        fixture.perform(Step::Enter);
        fixture.perform(Step::Press);
        fixture.perform(Step::Leave);
        // Sent directly because perform releases at the centre, while (-20, -20) lies outside the
        // button.
        QTest::mouseRelease(fixture.button, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_COMPARE(fixture.actions, 1);
    }

    void press_without_an_action_only_glows() {
        Fixture fixture(false);
        // No Enter comes first, so the press alone has to bring the pressed colour.
        fixture.perform(Step::Press);
        QCOMPARE(fixture.button->drawn_color().name(), QStringLiteral("#22d3ee"));
    }
};

QTEST_MAIN(RoundedButtonTest)
#include "rounded_button_test.moc"
