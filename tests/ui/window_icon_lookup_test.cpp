/*
 * Puts icon files of known side in the two places the window looks, builds a Kestrix window and
 * reads from its icon's size which file was taken. Each data row starts with the shared folder
 * present and ends with both files removed, so no row sees another's icons.
 */
#include "kestrix.h"
#include "picture_bytes.h"
#include "qt_test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <optional>

// Where the window finds its icon: beside the program (build tree, Windows), else in
// ../share/kestrix (installed on Linux). This test runs from a bin folder of its own, so that its
// files meet no other test's.
class WindowIconLookupTest final : public QObject {
    Q_OBJECT

    static QString beside() {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("folder_icon.ico"));
    }

    static QString shared() {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../share/kestrix/folder_icon.ico"));
    }

    // A one-image icon whose side tells which file the window took.
    static QByteArray icon(int side) {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        return encoded(picture, "ICO");
    }

private slots:
    // Only the shared folder has to be made, as the other is the program's own. mkpath also
    // succeeds when the folder exists, so it can run before every row.
    void init() { QVERIFY(QDir().mkpath(QFileInfo(shared()).path())); }

    // Runs after failed rows too. Removing a file that the row never wrote just returns false,
    // which is ignored.
    void cleanup() {
        QFile::remove(beside());
        QFile::remove(shared());
    }

    void takes_the_first_icon_that_loads_data() {
        QTest::addColumn<std::optional<QByteArray>>("beside");
        QTest::addColumn<std::optional<QByteArray>>("shared");
        QTest::addColumn<int>("side");

        // No value means no file at all, unlike the empty string further down, which writes a file
        // of zero bytes.
        const std::optional<QByteArray> none;
        QTest::newRow("neither") << none << none << 0;
        QTest::newRow("beside only") << std::optional(icon(32)) << none << 32;
        QTest::newRow("shared only") << none << std::optional(icon(48)) << 48;
        QTest::newRow("both: beside first")
            << std::optional(icon(32)) << std::optional(icon(48)) << 32;
        QTest::newRow("beside empty") << std::optional<QByteArray>("") << none << 0;
        QTest::newRow("beside not an icon") << std::optional<QByteArray>("just text") << none << 0;
        // An existing file is not enough to end the search: when the first one fails to load, the
        // shared one must still be tried.
        QTest::newRow("beside unreadable, shared read")
            << std::optional<QByteArray>("not an icon") << std::optional(icon(48)) << 48;
    }

    void takes_the_first_icon_that_loads() {
        QFETCH(std::optional<QByteArray>, beside);
        QFETCH(std::optional<QByteArray>, shared);
        QFETCH(int, side);

        if (beside) {
            // The class name is needed because the fetched variable hides the function of the same
            // name.
            write_bytes(WindowIconLookupTest::beside(), *beside);
        }
        if (shared) {
            write_bytes(WindowIconLookupTest::shared(), *shared);
        }
        // Built only after the files are written, so that the lookup can find them.
        const kestrix::Kestrix window;
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        // Side 0 stands for no icon, hence an empty list; otherwise the single image gives exactly
        // one size.
        QCOMPARE(sizes, side == 0 ? QList<QSize>() : QList<QSize>{QSize(side, side)});
    }
};

QTEST_MAIN(WindowIconLookupTest)
#include "window_icon_lookup_test.moc"
