// The batch that the file managers' menus start, driven into a window with BatchWindow's slots
// over a collection of folders: what reaches the window, and what the folders hold after.

#include "batch_run.h"
#include "path_text.h"
#include "qt_test_files.h"

#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <map>

namespace kestrix {

namespace {

// Records what the run tells, with BatchWindow's slots and signal; like it, a close during the
// work only asks for the stop.
class RecordingWindow final : public QWidget {
    Q_OBJECT

public:
    // Starts below zero so that a run which finds no folders (0) can be told from one that never
    // called show_found.
    int found = -1;
    int working = 0;
    QStringList counted_roots;
    QString summary;
    QStringList failures;
    bool stopped = false;
    // Set last in show_summary, after the text, the failures and the stop flag. Tests wait for it,
    // so the other fields are complete once it is true.
    bool ended = false;
    // Asks for the stop when the first folder is said to be found.
    bool cancel_when_found = false;

public slots:
    void show_counting(const QString& root) { counted_roots << root; }
    // Stores the count before it emits, so found is right even if the stop takes effect during the
    // emit itself.
    void show_found(int folders) {
        found = folders;
        if (cancel_when_found) {
            emit cancel_requested();
        }
    }
    void show_working(const QString& /*folder*/, int /*done*/) { ++working; }
    void show_summary(const QString& text, const QStringList& list, bool was_stopped) {
        summary = text;
        failures = list;
        stopped = was_stopped;
        ended = true;
    }

signals:
    void cancel_requested();

protected:
    // While the run has not ended, the event is ignored, so close() returns false and the window
    // stays up. After show_summary the event keeps its default accepted state and a close really
    // hides the window.
    void closeEvent(QCloseEvent* event) override {
        if (!ended) {
            event->ignore();
            emit cancel_requested();
        }
    }
};

// Each file in a folder and below it, with its bytes.
std::map<QString, QByteArray> files_below(const QString& root) {
    // Keyed by bare file name, so two snapshots compare equal when the same names hold the same
    // bytes. Hidden and System keep files with those attributes in the listing. entryList stays in
    // this one folder: a folder named desktop.ini inside it adds no entry.
    std::map<QString, QByteArray> files;
    QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        files[name] = read_bytes(dir.filePath(name));
    }
    return files;
}

// The temporary folder belongs to the test object and is shared by its tests, so each test that
// builds a tree works under a top folder name of its own.
class BatchRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp;

    // Makes the folder with its missing parents and returns its full path. Calling it for a folder
    // that exists does no harm, which lets callers name nested folders in any order.
    QString folder(const QString& name) {
        const QString path = temp.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The file's suffix picks the format. QVERIFY returns from this helper alone, so a picture
    // that cannot be saved is recorded as a failure while the calling test goes on.
    static void save_picture(const QString& file, QColor color) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        QVERIFY(image.save(file));
    }

    // Runs the task over root to its end, the window recording it.
    static void run_to_end(BatchTask task, const QString& root, RecordingWindow& window) {
        // The run is wired to the window before it starts, so that nothing it tells early is lost.
        // It lives in this function, so the run is over and gone when the caller looks at the
        // recorded fields.
        BatchRun run(task, root);
        drive(run, window);
        run.start();
        // The waiting macro keeps the event loop turning, so signals queued for the window are
        // delivered while it waits. By the time the summary has arrived, running() must already be
        // false.
        QTRY_VERIFY_WITH_TIMEOUT(window.ended, 60000);
        QVERIFY(!run.running());
    }

private slots:
    // Each row is a command line after the program's name. An empty problem means that the line is
    // accepted.
    void command_lines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        const QString usage =
            QStringLiteral("Use --capas PASTA ou --restaurar-tudo PASTA, com uma única pasta.");
        const QString not_folder = QStringLiteral("Caminho selecionado não é uma pasta válida.");
        // A real file, so the row that uses it fails for not being a folder rather than for being
        // missing.
        const QString file = temp.filePath(QStringLiteral("capa.jpg"));
        write_bytes(file, "x");
        QTest::newRow("covers of a folder")
            << QStringList{QStringLiteral("--capas"), temp.path()} << QString();
        QTest::newRow("restore of a folder")
            << QStringList{QStringLiteral("--restaurar-tudo"), temp.path()} << QString();
        QTest::newRow("no folder") << QStringList{QStringLiteral("--capas")} << usage;
        QTest::newRow("two folders")
            << QStringList{QStringLiteral("--capas"), temp.path(), temp.path()} << usage;
        QTest::newRow("two options")
            << QStringList{QStringLiteral("--capas"), QStringLiteral("--restaurar-tudo")} << usage;
        QTest::newRow("two options and a folder")
            << QStringList{QStringLiteral("--restaurar-tudo"), QStringLiteral("--capas"),
                           temp.path()}
            << usage;
        QTest::newRow("a file") << QStringList{QStringLiteral("--capas"), file} << not_folder;
        QTest::newRow("nothing there")
            << QStringList{QStringLiteral("--restaurar-tudo"), temp.filePath(QStringLiteral("x"))}
            << not_folder;
    }
    // Turns the whole command line into paths, the options too, because batch_problem judges the
    // line as a whole.
    void command_lines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        std::vector<std::filesystem::path> paths;
        for (const QString& argument : arguments) {
            paths.push_back(to_path(argument));
        }
        // The first argument names a task in the faulty rows as well: recognising the option and
        // judging the rest of the line are separate steps.
        QVERIFY(batch_task(arguments[0]).has_value());
        QCOMPARE(batch_problem(paths), problem);
    }

    // Runs the covers task and then the restore over one tree. The second half depends on the
    // first: the icons it takes away are those the first run applied.
    void covers_then_restore_tell_the_window() {
        const QString root = folder(QStringLiteral("Coleção"));
        // The covers differ in name, suffix and letter case (folder.jpg, Cover.PNG, poster.png),
        // and one lies two levels down, in a folder whose parent has none.
        save_picture(folder(QStringLiteral("Coleção/A")) + QStringLiteral("/folder.jpg"), Qt::red);
        save_picture(folder(QStringLiteral("Coleção/B/C")) + QStringLiteral("/Cover.PNG"),
                     Qt::blue);
        write_bytes(folder(QStringLiteral("Coleção/Nada")) + QStringLiteral("/notas.txt"), "x");
        // A cover that is no picture, and a folder whose desktop.ini cannot be written.
        write_bytes(folder(QStringLiteral("Coleção/Ruim")) + QStringLiteral("/folder.jpg"),
                    "não é uma imagem");
        save_picture(folder(QStringLiteral("Coleção/Travada")) + QStringLiteral("/poster.png"),
                     Qt::green);
        // A folder standing where the desktop.ini file would go, which makes the icon fail for
        // Travada although its picture is good.
        folder(QStringLiteral("Coleção/Travada/desktop.ini"));
        // Taken before the run, to show afterwards that a folder without a cover and the two that
        // fail keep their files byte for byte.
        const auto untouched = files_below(root + QStringLiteral("/Nada"));
        const auto bad = files_below(root + QStringLiteral("/Ruim"));
        const auto locked = files_below(root + QStringLiteral("/Travada"));

        RecordingWindow covers;
        run_to_end(BatchTask::COVERS, root, covers);
        QCOMPARE(covers.counted_roots, QStringList{root});
        // The bar counts the folders with a cover; the summary every folder walked, the
        // folder named desktop.ini too.
        QCOMPARE(covers.found, 4);
        // The 8 folders are the root, A, B, B/C, Nada, Ruim, Travada and Travada/desktop.ini. A
        // and B/C are applied, Ruim and Travada fail, and the other four have no cover: 2 + 0 + 4
        // + 2 = 8.
        QCOMPARE(covers.summary,
                 QStringLiteral("8 pastas: 2 aplicadas, 0 já em dia, 4 sem capa, 2 falharam."));
        QCOMPARE(covers.stopped, false);
        QCOMPARE(covers.failures.size(), 2);
        // A failure line is the folder's path with native separators, a colon and the reason. The
        // reason's wording is left open, but the order, Ruim before Travada, is checked.
        QVERIFY(covers.failures[0].startsWith(QDir::toNativeSeparators(root) + QDir::separator() +
                                              QStringLiteral("Ruim: ")));
        QVERIFY(covers.failures[1].startsWith(QDir::toNativeSeparators(root) + QDir::separator() +
                                              QStringLiteral("Travada: ")));
        QVERIFY(QFileInfo(root + QStringLiteral("/A/desktop.ini")).isFile());
        QVERIFY(QFileInfo(root + QStringLiteral("/B/C/desktop.ini")).isFile());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/desktop.ini")));
        QCOMPARE(files_below(root + QStringLiteral("/Nada")), untouched);
        QCOMPARE(files_below(root + QStringLiteral("/Ruim")), bad);
        QCOMPARE(files_below(root + QStringLiteral("/Travada")), locked);

        RecordingWindow restore;
        run_to_end(BatchTask::RESTORE, root, restore);
        // A and B/C alone carry an icon now. The two failed folders got none, so they are not
        // counted here.
        QCOMPARE(restore.found, 2);
        QCOMPARE(restore.summary, QStringLiteral("2 pastas com ícone: 2 restauradas, 0 falharam."));
        QVERIFY(restore.failures.isEmpty());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/A/desktop.ini")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/B/C/desktop.ini")));
    }

    // A picture whose name is not one of a cover does not count. Both folders, Vazia and Fotos, go
    // into the summary as having none, and found must be told as 0 rather than stay at -1.
    void a_tree_without_covers_finds_none() {
        const QString root = folder(QStringLiteral("Vazia"));
        write_bytes(folder(QStringLiteral("Vazia/Fotos")) + QStringLiteral("/praia.jpg"), "x");
        RecordingWindow window;
        run_to_end(BatchTask::COVERS, root, window);
        QCOMPARE(window.found, 0);
        QCOMPARE(window.summary,
                 QStringLiteral("2 pastas: 0 aplicadas, 0 já em dia, 2 sem capa, 0 falharam."));
        QVERIFY(window.failures.isEmpty());
        QVERIFY(!window.stopped);
    }

    // Cancelled as soon as the folders are found, or closed then: every folder has all of its
    // icon or is as it was, and the summary counts those left.
    void a_stop_leaves_every_folder_whole_or_untouched_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("window closed") << true;
    }
    void a_stop_leaves_every_folder_whole_or_untouched() {
        QFETCH(bool, close);
        // The row's value is part of the name, so the two rows build separate trees in the shared
        // temporary folder and the second does not meet icons left by the first.
        const QString root = folder(QStringLiteral("Grande %1").arg(close));
        constexpr int FOLDERS = 24;
        std::map<QString, std::map<QString, QByteArray>> before;
        for (int i = 0; i < FOLDERS; ++i) {
            const QString album = folder(QStringLiteral("Grande %1/Álbum %2").arg(close).arg(i));
            // A different red for each album, at most 23 * 10 = 230, which stays within a colour's
            // range.
            save_picture(album + QStringLiteral("/folder.png"), QColor(i * 10, 80, 160));
            before[album] = files_below(album);
        }

        RecordingWindow window;
        // Shown so that isVisible at the end can tell a window that was closed from one that
        // stayed open.
        window.show();
        BatchRun run(BatchTask::COVERS, root);
        drive(run, window);
        // Both ways of stopping end in the same cancel_requested signal: close() reaches
        // closeEvent, which refuses the event and emits, while the flag makes show_found emit.
        if (close) {
            QObject::connect(&run, &BatchRun::found, &window, [&window] { window.close(); });
        } else {
            window.cancel_when_found = true;
        }
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(window.ended, 60000);
        QCOMPARE(window.found, FOLDERS);
        // The run has to remember that the stop came from a close. Such a window is gone once the
        // work has ended, whereas after a plain cancel it stays open with the summary.
        QCOMPARE(run.window_closed(), close);
        QCOMPARE(window.isVisible(), !close);

        // Counts the albums that got their icon before the stop, and so gives the expected summary
        // too. With 3 of the 24 done, it reads 25 pastas, 3 aplicadas, 1 sem capa and 21 pastas
        // ficaram por fazer.
        int whole = 0;
        for (const auto& [album, files] : before) {
            const auto after = files_below(album);
            if (after == files) {
                continue;
            }
            // Whole: the picture as it was, and the icon's desktop.ini beside it.
            QCOMPARE(after.at(QStringLiteral("folder.png")),
                     files.at(QStringLiteral("folder.png")));
            QVERIFY(after.count(QStringLiteral("desktop.ini")) == 1);
            ++whole;
        }
        // At least one album must be left over. Otherwise the stop came too late to prove
        // anything.
        QVERIFY(whole < FOLDERS);
        QVERIFY(window.stopped);
        // The albums and the root, which has no cover.
        QCOMPARE(window.summary,
                 QStringLiteral("%1 pastas: %2, 0 já em dia, 1 sem capa, 0 falharam; interrompido, "
                                "%3 por fazer.")
                     .arg(FOLDERS + 1)
                     .arg(whole == 1 ? QStringLiteral("1 aplicada")
                                     : QStringLiteral("%1 aplicadas").arg(whole))
                     .arg(FOLDERS - whole == 1
                              ? QStringLiteral("1 pasta ficou")
                              : QStringLiteral("%1 pastas ficaram").arg(FOLDERS - whole)));
    }
};

} // namespace

} // namespace kestrix

// The .moc file included below holds the meta-object code for the Q_OBJECT classes defined in this
// source file; without it they do not link.
QTEST_MAIN(kestrix::BatchRunTest)
#include "batch_run_test.moc"
