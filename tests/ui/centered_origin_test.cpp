/*
 * Checks the top-left point that centres a 700 by 600 window on screens larger, equal and smaller
 * than it.
 */
#include "centered_origin.h"

#include <QTest>

using namespace kestrix;

class CenteredOriginTest final : public QObject {
    Q_OBJECT

private slots:
    void centres_a_700_by_600_window_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");

        QTest::newRow("full HD") << QSize(1920, 1080) << QPoint(610, 240);
        QTest::newRow("odd difference floors") << QSize(1366, 768) << QPoint(333, 84);
        QTest::newRow("exact fit") << QSize(700, 600) << QPoint(0, 0);
        QTest::newRow("one pixel wider and taller") << QSize(701, 601) << QPoint(0, 0);
        // Half the difference is rounded down, not towards zero: (699 - 700) / 2 is -0.5 and gives
        // -1, while the row above gives 0 for +0.5. In the last row, -699 / 2 gives -350.
        QTest::newRow("one pixel narrower") << QSize(699, 600) << QPoint(-1, 0);
        QTest::newRow("one pixel lower") << QSize(700, 599) << QPoint(0, -1);
        QTest::newRow("much smaller, even") << QSize(600, 500) << QPoint(-50, -50);
        QTest::newRow("much smaller, odd") << QSize(1, 1) << QPoint(-350, -300);
    }

    void centres_a_700_by_600_window() {
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(centered_origin(screen, QSize(700, 600)), expected);
    }
};

QTEST_MAIN(CenteredOriginTest)
#include "centered_origin_test.moc"
