#include "apply_worker.h"
#include "dialogs.h"
#include "hinted_entry.h"
#include "hostile_pictures.h"
#include "kestrix.h"
#include "path_text.h"
#include "picture.h"
#include "qt_test_files.h"
#include "rounded_button.h"
#include "status_bar.h"
#include "window_parts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace kestrix {

namespace {

// What one message box would have shown, kept in opening order in FakeDialogs::boxes.
struct Box {
    BoxKind kind;
    QString title;
    QString text;
};

// Records the boxes the window opens and answers the choosers from a queue (empty: cancelled).
class FakeDialogs final : public Dialogs {
public:
    // Returns at once instead of waiting for a button, so the code after the box runs on and the
    // test can look at the record.
    void show_box(QWidget*, BoxKind kind, const QString& title, const QString& text) override {
        boxes.append({kind, title, text});
    }
    QString choose_folder(QWidget*, const QString& title) override {
        titles << title;
        // An empty path stands for a cancelled chooser. The check comes first because takeFirst
        // needs a list that is not empty.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString choose_file(QWidget*, const QString& title, const QString& filter_text) override {
        titles << title;
        // Holds the filter of the latest file chooser alone, while the titles gather those of both
        // choosers in the order they were opened.
        filters = filter_text;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QList<Box> boxes;
    QStringList answers;
    QStringList titles;
    QString filters;
};

// The folders the shell was asked to open.
class ShellRecorder final : public QObject {
    Q_OBJECT

public slots:
    // Has to be a slot taking a QUrl, because QDesktopServices calls its handler by name through
    // the meta-object.
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

struct StatusLine {
    QString text;
    QString color;
};

// The strip has a label for the dot and one for the message. The message is the one whose text is
// not the dot, and its colour is read from the palette as the lower-case name the tests compare
// with.
StatusLine status_of(const Kestrix& window) {
    for (const QLabel* label : window.status->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("●")) {
            return {label->text(), label->palette().color(QPalette::WindowText).name()};
        }
    }
    return {};
}

// A format with an alpha channel, so that filling with transparent gives a picture that really is
// clear.
QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Kept here because several tests expect them. An apply and a restore share the folder warning;
// opening a folder has its own.
const QString FOLDER_WARNING = QStringLiteral("Selecione uma pasta válida primeiro.");
const QString IMAGE_WARNING = QStringLiteral("Selecione uma imagem válida primeiro.");
const QString OPEN_WARNING = QStringLiteral("Nenhuma pasta selecionada.");

} // namespace

class KestrixActionsTest final : public QObject {
    Q_OBJECT

private:
    // The window uses the dialogs object, and its applies work inside the temporary folder, so
    // both must outlive it.
    std::unique_ptr<QTemporaryDir> temp;
    std::unique_ptr<FakeDialogs> fake;
    std::unique_ptr<Kestrix> window;

    // The preview is read off the UI thread: waits until the strip tells how the read ended.
    void pick_image() {
        // Ends at once if the chooser was cancelled, since the strip then does not say that a
        // picture is being read. Tests that need to act during the read call _pick_image
        // themselves.
        window->_pick_image();
        QTRY_VERIFY_WITH_TIMEOUT(status_of(*window).text != QStringLiteral("Lendo a imagem…"),
                                 30000);
    }

    // Returned with native separators, the form in which the window shows and reports paths.
    QString make_folder(const QString& name) {
        QDir(temp->path()).mkpath(name);
        return QDir::toNativeSeparators(temp->filePath(name));
    }
    QString save(const QString& name, const QImage& image) {
        const QString path = temp->filePath(name);
        // QVERIFY cannot be used in a function that returns a value, so a picture that cannot be
        // written aborts the whole run.
        if (!image.save(path)) {
            qFatal("cannot write the test picture");
        }
        return QDir::toNativeSeparators(path);
    }
    QString write(const QString& name, const QByteArray& bytes) {
        return QDir::toNativeSeparators(write_bytes(temp->filePath(name), bytes));
    }
    // The files in the scratch folders this run's windows made in the folder given.
    static QStringList scratch_files(const QString& parent) {
        // The process id in the pattern keeps out scratch folders of other runs. The result lists
        // the files inside them and not the folders, so an empty scratch folder gives an empty
        // list.
        const QDir folder(parent);
        QStringList files;
        for (const QString& scratch : folder.entryList(
                 {QStringLiteral("kestrix-*-%1-*").arg(QCoreApplication::applicationPid())},
                 QDir::Dirs | QDir::Hidden)) {
            files += QDir(folder.filePath(scratch)).entryList(QDir::Files | QDir::Hidden);
        }
        return files;
    }
    // Lists hidden and system entries too, so that an empty result means a folder with nothing at
    // all in it, not even a desktop.ini or a .directory.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    // Fields as typed by hand: no preview, no status.
    void type_paths(const QString& folder, const QString& image) {
        // Writes straight into the field, past the choosers and the picture reading that a pick
        // would start.
        folder_entry(*window)->setText(folder);
        image_entry(*window)->setText(image);
    }
    // Boxes add up over a test, so the count is the total so far and not the number of new ones.
    void wait_for_boxes(int count) { QTRY_COMPARE_WITH_TIMEOUT(fake->boxes.size(), count, 30000); }

private slots:
    // Qt Test runs this before each test function, and before each row of one that has data, so
    // the rows do not see one another's files or boxes.
    void init() {
        temp = std::make_unique<QTemporaryDir>();
        QVERIFY(temp->isValid());
        // Each test's temporary icon stays inside its own folder.
        qputenv("TEMP", QFile::encodeName(temp->path()));
        // Installed before the window exists, so that no real dialog can open from it.
        fake = std::make_unique<FakeDialogs>();
        set_dialogs(fake.get());
        window = std::make_unique<Kestrix>();
    }

    void cleanup() {
        // An apply still running works with files in the temporary folder and may report through
        // the dialogs, so nothing is taken down before it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!apply_running(), 30000);
        window.reset();
        // The global pointer is cleared before the object behind it is deleted, and the window
        // that uses it has gone before both.
        set_dialogs(nullptr);
        fake.reset();
        temp.reset();
    }

    // The folder is checked before the picture: with both fields untouched an apply warns about
    // the folder. The picture's own warning needs a real folder in the first field.
    void warnings_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("warning");

        // "hint" leaves the field untouched; "dir" and "png" are real; anything else is typed.
        QTest::newRow("apply, both hints") << "apply"
                                           << "hint"
                                           << "hint" << FOLDER_WARNING;
        QTest::newRow("apply, picture hint") << "apply"
                                             << "dir"
                                             << "hint" << IMAGE_WARNING;
        QTest::newRow("apply, folder field empty") << "apply"
                                                   << ""
                                                   << "png" << FOLDER_WARNING;
        QTest::newRow("apply, folder is a file") << "apply"
                                                 << "png"
                                                 << "png" << FOLDER_WARNING;
        QTest::newRow("apply, picture is a folder") << "apply"
                                                    << "dir"
                                                    << "dir" << IMAGE_WARNING;
        QTest::newRow("apply, picture missing") << "apply"
                                                << "dir"
                                                << "gone.png" << IMAGE_WARNING;
        QTest::newRow("restore, folder hint") << "reset"
                                              << "hint"
                                              << "hint" << FOLDER_WARNING;
        // Spaces alone count as an empty field, because the paths are trimmed before they are
        // used.
        QTest::newRow("restore, only spaces") << "reset"
                                              << "   "
                                              << "hint" << FOLDER_WARNING;
        QTest::newRow("open, folder hint") << "open"
                                           << "hint"
                                           << "hint" << OPEN_WARNING;
        QTest::newRow("open, missing folder") << "open"
                                              << "gone"
                                              << "hint" << OPEN_WARNING;
    }

    void warnings() {
        QFETCH(QString, action);
        QFETCH(QString, folder);
        QFETCH(QString, image);
        QFETCH(QString, warning);
        const QString dir = make_folder(QStringLiteral("Fotos"));
        const QString png = save(QStringLiteral("foto.png"), filled({8, 8}, Qt::red));
        // Turns the words dir and png into the real paths made above and passes other text on as
        // typed, so "gone" and "gone.png" stay names of things that do not exist.
        const auto resolve = [&](const QString& field) {
            return field == u"dir" ? dir : field == u"png" ? png : field;
        };
        // An untouched field still holds its hint as text, so this row shows that the hint is not
        // taken for a path.
        if (folder != u"hint") {
            folder_entry(*window)->setText(resolve(folder));
        }
        if (image != u"hint") {
            image_entry(*window)->setText(resolve(image));
        }

        if (action == u"apply") {
            window->_apply();
        } else if (action == u"reset") {
            window->_reset();
        } else {
            window->_open_folder();
        }

        // No waiting: these warnings are given within the handler itself, before any work has
        // started.
        QCOMPARE(fake->boxes.size(), 1);
        QCOMPARE(fake->boxes[0].kind, BoxKind::WARNING);
        QCOMPARE(fake->boxes[0].title, QStringLiteral("Atenção"));
        QCOMPARE(fake->boxes[0].text, warning);
        // A warning leaves the strip at its first message, starts no apply and writes nothing into
        // the folder.
        QCOMPARE(status_of(*window).text, QStringLiteral("Pronto."));
        QVERIFY(!apply_running());
        QVERIFY(entries(dir).isEmpty());
    }

    void apply_converts_and_installs_with_trimmed_paths() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        const QString png = save(QStringLiteral("foto.png"), filled({30, 20}, Qt::blue));
        // Spaces and a tab around the paths, which must be trimmed away for the folder and the
        // picture to be found.
        type_paths(QStringLiteral("  ") + dir + QStringLiteral(" \t"), QStringLiteral(" ") + png);

        window->_apply();
        // Read before the event loop has run again, while the apply cannot yet have reported, so
        // the strip still shows the work in progress.
        QCOMPARE(status_of(*window).text, QStringLiteral("Convertendo e aplicando ícone…"));
        QCOMPARE(status_of(*window).color, QStringLiteral("#22d3ee"));

        wait_for_boxes(1);
        const QString message = QStringLiteral("Ícone aplicado com sucesso em 'Fotos'!");
        QCOMPARE(fake->boxes[0].kind, BoxKind::INFORMATION);
        QCOMPARE(fake->boxes[0].title, QStringLiteral("Sucesso!"));
#ifdef _WIN32
        QCOMPARE(fake->boxes[0].text, message);
#else
        // The tests keep GLib to its plain file access: no GVfs metadata service answers, so the
        // box says so in one more line; the strip has room for the first. Dolphin gets the icon.
        QCOMPARE(fake->boxes[0].text,
                 message + QStringLiteral("\nGNOME Files, Nemo e Caja não vão mostrar o ícone: "
                                          "nenhum serviço de metadados do GVfs (gvfsd-metadata) "
                                          "responde nesta sessão"));
        QFile directory(dir + QStringLiteral("/.directory"));
        QVERIFY(directory.open(QIODevice::ReadOnly));
        QCOMPARE(directory.readAll(), QByteArray("[Desktop Entry]\nIcon=./folder_icon.ico\n"));
#endif
        // The strip holds the first line of the message, even where the box adds a second one.
        QCOMPARE(status_of(*window).text, message);
        QCOMPARE(status_of(*window).color, QStringLiteral("#4ade80"));
        // A single 30 by 20 picture must become an icon file with six images in it.
        QCOMPARE(QImageReader(dir + QStringLiteral("/folder_icon.ico"), "ico").imageCount(), 6);
        QCOMPARE(QFileInfo(dir + QStringLiteral("/desktop.ini")).size(), 97);
        // The temporary icon stays for the next apply to overwrite.
        QCOMPARE(scratch_files(temp->path()), QStringList{QStringLiteral("icon-0.ico")});
    }

    // A real icon is installed byte for byte and never converted.
    void apply_installs_a_real_ico_unchanged() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        // The upper-case suffix and the accented letter check that an icon is recognised and
        // opened whatever the case of its suffix and with a name outside ASCII.
        const QString icon = temp->filePath(QStringLiteral("Ícone.ICO"));
        QVERIFY(filled({24, 24}, Qt::red).save(icon, "ico"));
        type_paths(dir, QDir::toNativeSeparators(icon));

        window->_apply();
        wait_for_boxes(1);

        QCOMPARE(fake->boxes[0].title, QStringLiteral("Sucesso!"));
        QFile installed(dir + QStringLiteral("/folder_icon.ico"));
        QFile original(icon);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Compared byte for byte, since an icon that had been read and written again could look
        // the same and still differ.
        QCOMPARE(installed.readAll(), original.readAll());
        // Nothing was converted: no scratch icon was written.
        QCOMPARE(scratch_files(temp->path()), QStringList());
    }

    // A file named .ico that is no icon is no longer installed as it is: refused when it is no
    // picture, the folder left alone.
    void apply_refuses_an_ico_that_is_no_picture() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, write(QStringLiteral("Ícone.ICO"), "not an icon at all"));

        window->_apply();
        wait_for_boxes(1);

        QCOMPARE(fake->boxes[0].kind, BoxKind::CRITICAL);
        // Just the start is compared; the reason after the colon comes from the picture's reading
        // and is left open.
        QVERIFY(fake->boxes[0].text.startsWith(
            QStringLiteral("Não foi possível ler a imagem 'Ícone.ICO': ")));
        QVERIFY(entries(dir).isEmpty());
    }

    // The suffix promises a PNG but the content is text, so the failure comes from the decoding
    // and not from the checks on the fields.
    void apply_of_undecodable_picture_reports_and_changes_nothing() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, write(QStringLiteral("foto.png"), "this is text"));

        window->_apply();
        wait_for_boxes(1);

        const Box box = fake->boxes[0];
        QCOMPARE(box.kind, BoxKind::CRITICAL);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QVERIFY(!box.text.isEmpty());
        // The box and the strip give the same reason, the strip with a prefix and in the colour
        // for errors.
        QCOMPARE(status_of(*window).text, QStringLiteral("Erro: ") + box.text);
        QCOMPARE(status_of(*window).color, QStringLiteral("#f87171"));
        QVERIFY(entries(dir).isEmpty());
    }

    // Starts a second apply without waiting for the first. The first must have taken its paths
    // when it was called, because both fields are changed right after it.
    void two_quick_applies_each_install_their_own_picture() {
        const QString red_dir = make_folder(QStringLiteral("Vermelha"));
        const QString blue_dir = make_folder(QStringLiteral("Azul"));
        type_paths(red_dir, save(QStringLiteral("red.png"), filled({40, 40}, Qt::red)));
        window->_apply();
        type_paths(blue_dir, save(QStringLiteral("blue.png"), filled({40, 40}, Qt::blue)));
        window->_apply();
        // Both must report before the folders are looked at; the order in which they end does not
        // matter here.
        wait_for_boxes(2);

        for (const auto& [dir, color] :
             {std::pair{red_dir, QColor(Qt::red)}, {blue_dir, QColor(Qt::blue)}}) {
            const QImage icon =
                read_raster_picture(to_path(dir + QStringLiteral("/folder_icon.ico")));
            // The picture is one plain colour, so one pixel tells whose icon it is. If the two
            // applies shared a scratch icon, a folder could show the other's colour.
            QCOMPARE(icon.pixelColor(128, 128).name(), color.name());
        }
    }

    // Restoring a folder that has no icon is not an error: it reports the same success, and within
    // the call, so there is nothing to wait for.
    void restore_reports_also_for_a_plain_folder() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, QString());
        window->_reset();

        QCOMPARE(fake->boxes.size(), 1);
        const QString message = QStringLiteral("Ícone de 'Fotos' restaurado para o padrão!");
        QCOMPARE(fake->boxes[0].kind, BoxKind::INFORMATION);
        QCOMPARE(fake->boxes[0].title, QStringLiteral("Restaurado"));
        QCOMPARE(fake->boxes[0].text, message);
        QCOMPARE(status_of(*window).text, message);
        QCOMPARE(status_of(*window).color, QStringLiteral("#4ade80"));
    }

    // What one apply put in the folder, for Windows and for Dolphin, one restore takes away.
    void restore_after_apply_leaves_the_folder_empty() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, save(QStringLiteral("foto.png"), filled({30, 20}, Qt::blue)));
        window->_apply();
        wait_for_boxes(1);
        QVERIFY(!entries(dir).isEmpty());

        window->_reset();
        QCOMPARE(fake->boxes.size(), 2);
        // The first box is the apply's, so the restore's is at index 1.
        QCOMPARE(fake->boxes[1].title, QStringLiteral("Restaurado"));
        QCOMPARE(entries(dir), QStringList());
    }

    void restore_failure_is_reported() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        // A non-empty folder named desktop.ini cannot be deleted as a file.
        make_folder(QStringLiteral("Fotos/desktop.ini/inside"));
        type_paths(dir, QString());
        window->_reset();

        QCOMPARE(fake->boxes.size(), 1);
        QCOMPARE(fake->boxes[0].kind, BoxKind::CRITICAL);
        QCOMPARE(fake->boxes[0].title, QStringLiteral("Erro"));
        // The reason names the file that stood in the way; its other words may differ between
        // systems.
        QVERIFY(fake->boxes[0].text.contains(QStringLiteral("desktop.ini")));
        QCOMPARE(status_of(*window).text, QStringLiteral("Erro: ") + fake->boxes[0].text);
    }

    void open_folder_asks_the_shell() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        ShellRecorder shell;
        // Takes over the opening of file URLs, so the request is recorded and no file manager
        // comes up.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &shell, "open");
        type_paths(QStringLiteral(" ") + dir + QStringLiteral(" "), QString());
        window->_open_folder();
        // Taken back before the checks: a failing check leaves the function at once, and the
        // recorder, a local, would be destroyed while still registered.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(dir)});
        QVERIFY(fake->boxes.isEmpty());
    }

    void pick_folder_fills_the_field_and_reports() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        // The answer has forward slashes, as Qt's own choosers give them; the field must show
        // native separators.
        fake->answers << QDir::fromNativeSeparators(dir);
        window->_pick_folder();

        QCOMPARE(fake->titles, QStringList{QStringLiteral("Selecione a pasta")});
        QCOMPARE(folder_entry(*window)->text(), dir);
        // The bright colour shows that the path counts as real text and not as the hint.
        QCOMPARE(folder_entry(*window)->palette().color(QPalette::Text).name(),
                 QStringLiteral("#f8fafc"));
        QCOMPARE(status_of(*window).text, QStringLiteral("Pasta: ") + dir);
        QCOMPARE(status_of(*window).color, QStringLiteral("#22d3ee"));
    }

    // The folder the program starts with: a folder is shown as if chosen, anything else leaves the
    // field's hint and the status says why.
    void use_folder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        // The status column holds the words before the path; the test adds the path itself.
        QTest::newRow("folder") << QStringLiteral("Álbum") << true << QStringLiteral("Pasta: ")
                                << QStringLiteral("#22d3ee");
        QTest::newRow("missing") << QStringLiteral("Sumiu") << false
                                 << QStringLiteral("Pasta não encontrada: ")
                                 << QStringLiteral("#f87171");
        QTest::newRow("file") << QStringLiteral("foto.png") << false
                              << QStringLiteral("Não é uma pasta: ") << QStringLiteral("#f87171");
    }

    void use_folder() {
        QFETCH(QString, name);
        QFETCH(bool, filled);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        make_folder(QStringLiteral("Álbum"));
        write_bytes(temp->filePath(QStringLiteral("foto.png")), "png");
        // Read before the call, to have the text that a refused folder must leave in the field.
        const QString hint = folder_entry(*window)->text();
        const QString shown = QDir::toNativeSeparators(temp->filePath(name));

        window->use_folder(temp->filePath(name));
        QCOMPARE(folder_entry(*window)->text(), filled ? shown : hint);
        QCOMPARE(status_of(*window).text, status + shown);
        QCOMPARE(status_of(*window).color, colour);
    }

    // Both choosers find the queue of answers empty, which means cancelled. Fields, status and
    // preview must stay as they were in a new window.
    void cancelled_choosers_change_nothing() {
        const QString folder_hint = folder_entry(*window)->text();
        const QString image_hint = image_entry(*window)->text();
        window->_pick_folder();
        pick_image();

        QCOMPARE(fake->titles, (QStringList{QStringLiteral("Selecione a pasta"),
                                            QStringLiteral("Selecione a imagem")}));
        // Compared up to the opening bracket of the last entry, which leaves the pattern for all
        // files open.
        QVERIFY(fake->filters.startsWith(
            QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.ico *.webp *.gif *.tiff);;"
                           "Todos os arquivos (")));
        QCOMPARE(folder_entry(*window)->text(), folder_hint);
        QCOMPARE(image_entry(*window)->text(), image_hint);
        QCOMPARE(status_of(*window).text, QStringLiteral("Pronto."));
        QCOMPARE(preview(*window)->text(), QStringLiteral("Nenhuma imagem selecionada ainda…"));
    }

    void preview_fits_the_box_and_is_centred_data() {
        // The scale is the smaller of 640 / width and 176 / height. For 16 by 16 that is 11,
        // giving 176 by 176; for 100 by 400 it is 0.44, giving 44 by 176.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("16 x 16 is enlarged") << QSize(16, 16) << QSize(176, 176);
        QTest::newRow("640 x 176 is shown as it is") << QSize(640, 176) << QSize(640, 176);
        QTest::newRow("1280 x 352 is halved") << QSize(1280, 352) << QSize(640, 176);
        QTest::newRow("100 x 400 is limited by height") << QSize(100, 400) << QSize(44, 176);
        // The scale is 640 / 900, about 0.71, so a height of 1 could come out as 0; at least one
        // row must remain.
        QTest::newRow("900 x 1 keeps a row") << QSize(900, 1) << QSize(640, 1);
    }

    void preview_fits_the_box_and_is_centred() {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        fake->answers << save(QStringLiteral("foto.png"), filled(picture, Qt::red));
        pick_image();

        QCOMPARE(preview(*window)->pixmap().size(), shown);
        // The status tells the picture's own size, not the size at which it is shown.
        QCOMPARE(status_of(*window).text, QStringLiteral("Imagem: foto.png (%1×%2px)")
                                              .arg(picture.width())
                                              .arg(picture.height()));
        QCOMPARE(status_of(*window).color, QStringLiteral("#22d3ee"));
        const QImage canvas = preview(*window)->grab().toImage();
        // The 640 by 176 area with 2 px on each side, which puts the centre at (322, 90).
        QCOMPARE(canvas.size(), QSize(644, 180));
        // Centred on (322, 90): red there, the canvas's own colour just outside the picture.
        QCOMPARE(canvas.pixelColor(322, 90).name(), QStringLiteral("#ff0000"));
        // Two pixels beyond the picture's edge. For one 640 wide this is 322 - 320 - 2 = 0, the
        // canvas's first column.
        QCOMPARE(canvas.pixelColor(322 - shown.width() / 2 - 2, 90).name(),
                 QStringLiteral("#121827"));
        QCOMPARE(canvas.pixelColor(322, 90 - shown.height() / 2 - 2).name(),
                 QStringLiteral("#121827"));
    }

    void transparent_picture_shows_the_checkerboard() {
        // 32 x 32 becomes 176 x 176: each 16-pixel square is 88 pixels wide, from x = 234.
        fake->answers << save(QStringLiteral("clear.png"), filled({32, 32}, Qt::transparent));
        pick_image();
        const QImage canvas = preview(*window)->grab().toImage();
        // Each sample is the middle of a square, away from edges that the enlarging may blur:
        // (278, 46), then (366, 46) to its right, then (366, 134) below that. Neighbours differ
        // and the diagonal pair matches.
        QCOMPARE(canvas.pixelColor(234 + 44, 2 + 44).name(), QStringLiteral("#2a2a3a"));
        QCOMPARE(canvas.pixelColor(234 + 88 + 44, 2 + 44).name(), QStringLiteral("#1e1e2e"));
        QCOMPARE(canvas.pixelColor(234 + 88 + 44, 2 + 88 + 44).name(), QStringLiteral("#2a2a3a"));
    }

    // A clipPath is drawn by no Qt SVG: the picture is shown without it, and the strip says so.
    void preview_of_an_svg_with_what_is_not_drawn_warns_in_amber() {
        fake->answers << write(QStringLiteral("recorte.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                               "<clipPath id='c'><rect width='16' height='32'/></clipPath>"
                               "<rect width='32' height='32' fill='red' clip-path='url(#c)'/>"
                               "</svg>");
        pick_image();
        // The warning does not replace the preview: what could be drawn is still shown.
        QVERIFY(!preview(*window)->pixmap().isNull());
        QVERIFY(status_of(*window).text.startsWith(QStringLiteral("Aviso: o SVG usa clipPath")));
        QCOMPARE(status_of(*window).color, QStringLiteral("#ffb84d"));
    }

    void preview_failure_shows_the_placeholder_and_keeps_the_path() {
        // A good picture comes first, so the failure has a shown preview to remove and cannot pass
        // just because none was there.
        fake->answers << save(QStringLiteral("ok.png"), filled({20, 20}, Qt::red));
        pick_image();
        // Begins with the PNG signature, so the file looks like a PNG and fails while its content
        // is read.
        const QString broken = write(QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\n cut short");
        fake->answers << broken;
        pick_image();

        QVERIFY(status_of(*window).text.startsWith(QStringLiteral("Erro ao carregar imagem: ")));
        // Longer than the prefix alone, so some reason must follow it.
        QVERIFY(status_of(*window).text.size() >
                QStringLiteral("Erro ao carregar imagem: ").size());
        QCOMPARE(status_of(*window).color, QStringLiteral("#f87171"));
        QCOMPARE(preview(*window)->text(), QStringLiteral("Nenhuma imagem selecionada ainda…"));
        QVERIFY(preview(*window)->pixmap().isNull());
        // The path of the broken picture stays in the field although nothing could be shown of it.
        QCOMPARE(image_entry(*window)->text(), broken);
    }

    // Goes through a real click, unlike the tests that call the handlers, to show that the button
    // is connected. The fields still hold their hints, so the folder warning is the expected
    // result.
    void apply_button_runs_the_handler() {
        RoundedButton* apply = button_with(*window, QStringLiteral("Aplicar Ícone"));
        QVERIFY(apply);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTRY_COMPARE(fake->boxes.size(), 1);
        QCOMPARE(fake->boxes[0].text, FOLDER_WARNING);
    }

    // Closing while an apply's picture is read ends its worker at once: the window closes without
    // waiting for the picture (which alone would take until the time limit), nothing is changed.
    void closing_while_applying_ends_the_reading_and_closes() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, write(QStringLiteral("progressiva.jpg"), progressive_jpeg(8192, 500)));
        window->show();
        window->_apply();

        // The first close is refused because an apply is running. The window remembers it and
        // closes by itself when the apply has ended, without a second request.
        QVERIFY(!window->close());
        QCOMPARE(status_of(*window).text,
                 QStringLiteral("Aguardando o fim da aplicação do ícone para fechar…"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 15000);
        // Ending the reading is neither a success nor an error to the user, so no box may open and
        // the folder stays empty.
        QVERIFY(fake->boxes.isEmpty());
        QVERIFY(entries(dir).isEmpty());
        // With no apply running it closes at once.
        window->show();
        QVERIFY(window->close());
    }

    // While a picture that would take its worker until the time limit is read, the window answers:
    // Restaurar at once, and a newer choice ends the older read and is shown long before that
    // limit. Alone, the read ends at the limit with its reason, and an apply of it too, the folder
    // unchanged.
    void hostile_picture_keeps_the_window_answering() {
        // Every scan a pass over all of its blocks, whatever size it is read at.
        const QString slow = write(QStringLiteral("progressiva.jpg"), progressive_jpeg(8192, 500));
        const QString dir = make_folder(QStringLiteral("Fotos"));
        fake->answers << slow;
        // Called directly rather than through the waiting helper, because the test has to act
        // while the picture is still being read.
        window->_pick_image();
        QCOMPARE(status_of(*window).text, QStringLiteral("Lendo a imagem…"));
        type_paths(dir, slow);
        window->_reset();
        // Checked without waiting: the restore did its work and reported while the slow read was
        // going on.
        QCOMPARE(fake->boxes.size(), 1);
        QCOMPARE(fake->boxes[0].title, QStringLiteral("Restaurado"));

        // The newer choice must win. If the older read were merely left to finish, its result
        // could replace this one or hold it back.
        fake->answers << save(QStringLiteral("foto.png"), filled({20, 20}, Qt::red));
        window->_pick_image();
        QTRY_COMPARE_WITH_TIMEOUT(status_of(*window).text,
                                  QStringLiteral("Imagem: foto.png (20×20px)"), 15000);

        // One second for a worker, so the time limit is reached quickly. It is set before the new
        // window is made, and that window starts with no read under way.
        qputenv("KESTRIX_WORKER_SECONDS", "1");
        window = std::make_unique<Kestrix>();
        const QString too_long =
            QStringLiteral("Não foi possível ler a imagem 'progressiva.jpg': a "
                           "imagem levou mais de 1 s para ser desenhada");
        fake->answers << slow;
        pick_image();
        QCOMPARE(status_of(*window).text, QStringLiteral("Erro ao carregar imagem: ") + too_long);
        QCOMPARE(preview(*window)->text(), QStringLiteral("Nenhuma imagem selecionada ainda…"));
        type_paths(dir, slow);
        window->_apply();
        // The restore's box is still in the record, so the apply's is the second.
        wait_for_boxes(2);
        // Removed as soon as the last worker that needs it has ended, so later tests do not run
        // under the short limit.
        qunsetenv("KESTRIX_WORKER_SECONDS");
        QCOMPARE(fake->boxes[1].kind, BoxKind::CRITICAL);
        QCOMPARE(fake->boxes[1].text, too_long);
        QVERIFY(entries(dir).isEmpty());
    }

    // Without a TEMP folder to make the scratch folder in, an apply says why and changes nothing;
    // once the folder is there, the next apply works.
    void apply_without_a_scratch_folder_reports_and_changes_nothing() {
        // Named but not made, so there is no place for a scratch folder. The next test's init sets
        // TEMP anew.
        const QString missing = temp->filePath(QStringLiteral("sem-temp"));
        qputenv("TEMP", QFile::encodeName(missing));
        window = std::make_unique<Kestrix>();
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, save(QStringLiteral("foto.png"), filled({30, 20}, Qt::blue)));

        window->_apply();
        wait_for_boxes(1);
        QCOMPARE(fake->boxes[0].kind, BoxKind::CRITICAL);
        const QString reason =
            QStringLiteral("Não foi possível criar uma pasta temporária em '%1': ")
                .arg(QDir::toNativeSeparators(missing));
        // Prints the whole message if the check fails, since the part that differs between systems
        // comes at its end.
        QVERIFY2(fake->boxes[0].text.startsWith(reason), qPrintable(fake->boxes[0].text));
        QCOMPARE(status_of(*window).text, QStringLiteral("Erro: ") + fake->boxes[0].text);
        QVERIFY(entries(dir).isEmpty());
        // A failure this early must still leave no apply counted as running, or the window could
        // not be closed at once.
        QVERIFY(!apply_running());

        // The same window is used for the second try, which shows that the first failure is not
        // remembered.
        QVERIFY(QDir().mkpath(missing));
        window->_apply();
        wait_for_boxes(2);
        QCOMPARE(fake->boxes[1].title, QStringLiteral("Sucesso!"));
        QCOMPARE(scratch_files(missing), QStringList{QStringLiteral("icon-0.ico")});
    }

    void result_after_the_window_closed_is_dropped() {
        const QString dir = make_folder(QStringLiteral("Fotos"));
        type_paths(dir, save(QStringLiteral("foto.png"), filled({400, 300}, Qt::green)));
        window->_apply();
        // Destroys the window with the apply under way, where close() would have been refused. The
        // work goes on without it.
        window.reset();

        QTRY_VERIFY_WITH_TIMEOUT(!apply_running(), 30000);
        // Delivers what the finished apply may have queued, so that a result reaching for the
        // window that is gone would show up here and not in a later test.
        QCoreApplication::processEvents();
        QVERIFY(fake->boxes.isEmpty());
        // Dropping the result concerns the report alone: the icon was still installed.
        QVERIFY(QFile::exists(dir + QStringLiteral("/folder_icon.ico")));
    }
};

} // namespace kestrix

// Gives the tests a QApplication to make widgets with. The .moc file included below has to be in
// this source file because the Q_OBJECT classes are defined in it.
QTEST_MAIN(kestrix::KestrixActionsTest)
#include "kestrix_actions_test.moc"
