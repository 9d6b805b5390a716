/*
 * Reads the finished icon file named by KESTRIX_WINDOW_ICON and checks its image sizes, a few
 * telling pixels of the largest image, and that QIcon can load it.
 */
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTest>

// The icon drawn at build time and shipped beside the program.
class WindowIconTest final : public QObject {
    Q_OBJECT

private slots:
    void holds_the_six_sizes_of_a_folder_icon() {
        QImageReader reader(QStringLiteral(KESTRIX_WINDOW_ICON), "ico");
        QCOMPARE(reader.imageCount(), 6);
        QList<int> sides;
        // If the file cannot be read, the first jump fails, the loop is skipped and the empty list
        // fails the comparison below.
        for (bool more = reader.jumpToImage(0); more; more = reader.jumpToNextImage()) {
            const QImage image = reader.read();
            QCOMPARE(image.width(), image.height());
            sides.append(image.width());
        }
        // The inner parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(sides, (QList<int>{256, 128, 64, 48, 32, 16}));
    }

    // A folder shape on a transparent ground: the corners stay clear, the folder's front is teal.
    void shows_a_teal_folder_on_transparency() {
        QImageReader reader(QStringLiteral(KESTRIX_WINDOW_ICON), "ico");
        // Without a jump the reader gives the first image, which is the 256 one.
        const QImage largest = reader.read().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(largest.size(), QSize(256, 256));
        QCOMPARE(largest.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(largest.pixelColor(255, 0).alpha(), 0);
        // HexArgb puts alpha first, so the leading ff also demands a fully opaque front.
        QCOMPARE(largest.pixelColor(128, 220).name(QColor::HexArgb), QStringLiteral("#ff14b8a6"));
    }

    void loads_as_a_window_icon() {
        const QIcon icon(QStringLiteral(KESTRIX_WINDOW_ICON));
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    }
};

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
