/*
 * Builds a fresh window in each test and compares its size, texts, geometry, colours, focus order
 * and scratch folder with fixed expectations. Small helpers turn widget rectangles into window
 * coordinates, find labels by their text and swap an environment variable for one scope. Tests
 * that depend on laid-out geometry, drawn pixels or focus first show the window and wait until it
 * is exposed or active; the others read the state left by construction. The environment and the
 * temporary directory are shared by the whole process, so the scratch test puts the variable back
 * and expects its folders gone once its windows are destroyed.
 */
#include "centered_origin.h"
#include "hinted_entry.h"
#include "kestrix.h"
#include "path_text.h"
#include "qt_test_files.h"
#include "rounded_button.h"
#include "status_bar.h"
#include "window_parts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <tuple>

namespace kestrix {

namespace {

// Works at any nesting depth, and a top-level widget maps to (0, 0). QRect's right() and bottom()
// name the last pixel inside, so a 130 px wide widget at x = 542 has right() 671; that is why the
// expectations below carry a "- 1".
QRect in_window(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

// Searches all descendants, not just direct children, and needs the exact text. Returns null when
// nothing matches; the label stays owned by the window.
QLabel* label_with(const QWidget& window, const QString& text) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// Sets an environment variable, or unsets it for nullopt, until the end of the scope.
class ScopedEnv final {
public:
    // The old value is saved by the initialisers, before the body overwrites it. The separate "is
    // set" test keeps a variable that was set but empty apart from one that was unset, so each is
    // restored as it was.
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : _name(name),
          _old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        apply(value);
    }
    ~ScopedEnv() { apply(_old); }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(_name, *value);
        } else {
            qunsetenv(_name);
        }
    }

    // Only the pointer is kept, and the destructor still reads it, so the name must outlive the
    // object; a string literal does.
    const char* _name;
    std::optional<QByteArray> _old;
};

} // namespace

class KestrixTest final : public QObject {
    Q_OBJECT

private slots:
    void is_a_fixed_centred_window_with_its_title() {
        Kestrix window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrix - Norvale"));
        QCOMPARE(window.size(), QSize(700, 600));
        QCOMPARE(window.minimumSize(), QSize(700, 600));
        QCOMPARE(window.maximumSize(), QSize(700, 600));
        // Equal minimum and maximum sizes make Qt clamp the request, so 900 x 700 ends up as 700 x
        // 600 again.
        window.resize(900, 700);
        QCOMPARE(window.size(), QSize(700, 600));
        // The centre is taken from the full screen size, not from the area left by task bars or
        // docks.
        QCOMPARE(window.pos(), centered_origin(window.screen()->size(), QSize(700, 600)));
    }

    void starts_with_hints_placeholder_and_ready() {
        Kestrix window;
        // The hint is returned by text() like a typed path, so a non-empty text() alone does not
        // show that a path was chosen.
        QCOMPARE(folder_entry(window)->text(), QStringLiteral("Arraste ou navegue até a pasta…"));
        QCOMPARE(image_entry(window)->text(), QStringLiteral("PNG, JPG, BMP, ICO, WEBP…"));
        QVERIFY(preview(window)->pixmap().isNull());
        QCOMPARE(preview(window)->text(), QStringLiteral("Nenhuma imagem selecionada ainda…"));
        QCOMPARE(preview(window)->palette().color(QPalette::WindowText).name(),
                 QStringLiteral("#94a3b8"));
        QCOMPARE(preview(window)->alignment(), Qt::AlignCenter);
        QVERIFY(label_with(window, QStringLiteral("Pronto.")) != nullptr);
        // Relies on the check above: a failed QVERIFY leaves the slot, so the label is known to
        // exist here.
        QVERIFY(window.status->isAncestorOf(label_with(window, QStringLiteral("Pronto."))));
    }

    void path_accessors_read_the_fields() {
        Kestrix window;
        // Neither field has been entered, so this also shows that a path replaces the hint without
        // any focus change.
        folder_entry(window)->set_path(QStringLiteral("/home/ana/Fotos"));
        image_entry(window)->set_path(QStringLiteral("/home/ana/gato.png"));
        QCOMPARE(folder_entry(window)->text(), QStringLiteral("/home/ana/Fotos"));
        QCOMPARE(image_entry(window)->text(), QStringLiteral("/home/ana/gato.png"));
    }

    void lays_out_blocks_top_to_bottom() {
        Kestrix window;
        window.show();
        // Layouts settle positions when the window is shown; geometry read earlier could still be
        // the default.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QLabel* title = label_with(window, QStringLiteral("Kestrix"));
        QLabel* tag = label_with(window, QStringLiteral("Norvale - Windows - v1.0"));
        QLabel* folder_heading = label_with(window, QStringLiteral("1. Selecione a Pasta"));
        QLabel* image_heading = label_with(window, QStringLiteral("2. Selecione a Imagem"));
        QLabel* preview_heading = label_with(window, QStringLiteral("3. Prévia"));
        // Both pick buttons carry the same text, so the index tells them apart: 0 pairs with the
        // folder field and 1 with the image field.
        RoundedButton* pick_folder = button_with(window, QStringLiteral("Procurar"), 0);
        RoundedButton* pick_image = button_with(window, QStringLiteral("Procurar"), 1);
        RoundedButton* apply = button_with(window, QStringLiteral("Aplicar Ícone"));
        RoundedButton* reset = button_with(window, QStringLiteral("Restaurar Padrão"));
        RoundedButton* open = button_with(window, QStringLiteral("Abrir Pasta"));
        QVERIFY(title && tag && folder_heading && image_heading && preview_heading);
        QVERIFY(pick_folder && pick_image && apply && reset && open);

        // The reset and open buttons are left out because they share a row with the apply button,
        // which is checked further down.
        const QList<const QWidget*> order{title,
                                          folder_heading,
                                          folder_entry(window),
                                          image_heading,
                                          image_entry(window),
                                          preview_heading,
                                          preview(window),
                                          apply,
                                          window.status};
        // Starts at 1 because each step compares a block with the one before it. bottom() is a
        // block's last pixel row, so the strict comparison rejects even a one-pixel overlap.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QVERIFY2(
                in_window(order[i - 1]).bottom() < in_window(order[i]).top(),
                qPrintable(QStringLiteral("block %1 is not below block %2").arg(i).arg(i - 1)));
        }

        // Header margins: 24 px at the sides, 20 px above the title.
        QCOMPARE(in_window(title).topLeft(), QPoint(24, 20));
        QCOMPARE(in_window(tag).right(), 700 - 24 - 1);

        // Body: 28 px at the sides; each field takes the width its 130 px button and the 10 px
        // gap leave.
        for (const auto& [entry, button] : {std::pair{folder_entry(window), pick_folder},
                                            std::pair{image_entry(window), pick_image}}) {
            // Worked through: 700 - 2 * 28 - 130 - 10 leaves 504 px for the field, which spans x =
            // 28 to 531; the button spans 542 to 671, and 542 - 531 - 1 gives the 10 px gap.
            QCOMPARE(in_window(entry).left(), 28);
            QCOMPARE(button->size(), QSize(130, 40));
            QCOMPARE(in_window(button).right(), 700 - 28 - 1);
            QCOMPARE(in_window(button).left() - in_window(entry).right() - 1, 10);
        }
        // Down the body: each path row, 4 px under its heading and 14 px above the next, is as
        // tall as the taller of its field and its button, and centres both; a field is its text
        // line, 8 px above and below it and its ring.
        for (const auto& [heading, entry, button, next] :
             {std::tuple{folder_heading, folder_entry(window), pick_folder, image_heading},
              std::tuple{image_heading, image_entry(window), pick_image, preview_heading}}) {
            // Built from the font's own metrics because the text height differs between platforms
            // and fonts.
            const int field_h = QFontMetrics(entry->font()).height() + 8 + 8 + 1 + 1;
            QCOMPARE(entry->height(), field_h);
            const int row_top = in_window(heading).bottom() + 1 + 4;
            // Either side can be the taller one. A 17 px font gives a 35 px field in a 40 px row,
            // so the field sits 2 px down and the button 0; a 30 px font gives a 48 px field and
            // row, so the button sits 4 px down.
            const int row_h = std::max(field_h, 40);
            QCOMPARE(in_window(entry).top(), row_top + (row_h - field_h) / 2);
            QCOMPARE(in_window(button).top(), row_top + (row_h - 40) / 2);
            QCOMPARE(in_window(next).top(), row_top + row_h + 14 + 4);
        }
        // The top is taken from the widget itself, so this checks only the left edge, the width of
        // 700 - 2 * 28 = 644 and the height.
        QCOMPARE(in_window(preview(window)), QRect(28, in_window(preview(window)).top(), 644, 180));

        // The apply button's top is likewise its own, but the two lines below reuse it, which
        // proves that all three buttons start on one row.
        QCOMPARE(in_window(apply), QRect(28, in_window(apply).top(), 200, 46));
        QCOMPARE(in_window(reset), QRect(28 + 200 + 14, in_window(apply).top(), 200, 46));
        QCOMPARE(in_window(open), QRect(700 - 28 - 155, in_window(apply).top(), 155, 46));

        QCOMPARE(in_window(window.status).left(), 0);
        QCOMPARE(in_window(window.status).width(), 700);
        // The bar reaches the last pixel row of the 600 px window.
        QCOMPARE(in_window(window.status).bottom(), 599);
    }

    void draws_rules_outline_and_colours() {
        Kestrix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Widget coordinates index this image directly below, which holds at a device pixel ratio
        // of 1.
        const QImage drawn = window.grab().toImage();
        const QString border = QStringLiteral("#2f3b52");

        const QWidget* header = label_with(window, QStringLiteral("Kestrix"))->parentWidget();
        // x = 350 is the middle of the window, and one row past the header's bottom is where the
        // rule is drawn.
        QCOMPARE(drawn.pixelColor(350, header->geometry().bottom() + 1).name(), border);
        QCOMPARE(drawn.pixelColor(350, in_window(window.status).top() - 1).name(), border);
        // Both background samples lie in margins, clear of any child: y = 5 is above the title's
        // 20 px margin, and x = 5 is inside the body's 28 px margin.
        QCOMPARE(drawn.pixelColor(350, 5).name(), QStringLiteral("#121827"));
        QCOMPARE(drawn.pixelColor(5, 300).name(), QStringLiteral("#0b1020"));

        const QRect canvas = in_window(preview(window));
        // The outline lies just outside the preview's own rectangle, so each side is sampled one
        // pixel beyond it.
        QCOMPARE(drawn.pixelColor(canvas.left() - 1, canvas.center().y()).name(), border);
        QCOMPARE(drawn.pixelColor(canvas.right() + 1, canvas.center().y()).name(), border);
        QCOMPARE(drawn.pixelColor(canvas.center().x(), canvas.top() - 1).name(), border);
        QCOMPARE(drawn.pixelColor(canvas.center().x(), canvas.bottom() + 1).name(), border);
        // Two pixels in from the corner is background, away from the centred placeholder text.
        QCOMPARE(drawn.pixelColor(canvas.left() + 2, canvas.top() + 2).name(),
                 QStringLiteral("#121827"));

        QCOMPARE(button_with(window, QStringLiteral("Aplicar Ícone"))->drawn_color().name(),
                 QStringLiteral("#14b8a6"));
        QCOMPARE(button_with(window, QStringLiteral("Abrir Pasta"))->drawn_color().name(),
                 QStringLiteral("#1a2436"));
        const QLabel* heading = label_with(window, QStringLiteral("3. Prévia"));
        QCOMPARE(heading->palette().color(QPalette::WindowText).name(), QStringLiteral("#22d3ee"));
        QVERIFY(heading->font().bold());
        QCOMPARE(label_with(window, QStringLiteral("Norvale - Windows - v1.0"))
                     ->palette()
                     .color(QPalette::WindowText)
                     .name(),
                 QStringLiteral("#ffb84d"));
    }

    // Qt focuses the first field of a window that activates with no focus of its own; here the
    // window keeps it, so a session starts with both hints, their rings unfocused, and "Pronto.".
    // Only a click or Tab takes a field's hint away.
    void activation_leaves_both_hints_until_a_field_is_entered() {
        Kestrix window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QCOMPARE(QApplication::focusWidget(), &window);
        // Grabbed before the click below, which moves the focus and empties a field.
        const QImage drawn = window.grab().toImage();
        const QString folder_hint = QStringLiteral("Arraste ou navegue até a pasta…");
        const QString image_hint = QStringLiteral("PNG, JPG, BMP, ICO, WEBP…");
        for (const auto& [entry, hint] : {std::pair{folder_entry(window), folder_hint},
                                          std::pair{image_entry(window), image_hint}}) {
            QCOMPARE(entry->text(), hint);
            QCOMPARE(entry->palette().color(QPalette::Text).name(), QStringLiteral("#94a3b8"));
            // The field's rectangle includes its ring, so its top-left pixel shows the ring's
            // colour.
            QCOMPARE(drawn.pixelColor(in_window(entry).topLeft()).name(),
                     QStringLiteral("#2f3b52"));
        }
        const QLabel* ready = label_with(window, QStringLiteral("Pronto."));
        QVERIFY(ready != nullptr);
        QCOMPARE(ready->palette().color(QPalette::WindowText).name(), QStringLiteral("#94a3b8"));

        QTest::mouseClick(image_entry(window), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), image_entry(window));
        QCOMPARE(image_entry(window)->text(), QString());
        QCOMPARE(folder_entry(window)->text(), folder_hint);

        // Tab from the image field wraps round to the folder field. Leaving the still empty image
        // field brings its hint back, while entering the other one clears that hint.
        QTest::keyClick(image_entry(window), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), folder_entry(window));
        QCOMPARE(folder_entry(window)->text(), QString());
        QCOMPARE(image_entry(window)->text(), image_hint);
    }

    // The drawn buttons are worked by the pointer alone: Tab only ever reaches the two fields.
    void tab_moves_between_the_fields_only() {
        Kestrix window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSet<QWidget*> reached;
        // Ten presses go round the two fields several times, so an extra stop would be reached as
        // well. The set folds repeats together, and a lost focus would add a null entry and fail
        // the comparison.
        for (int i = 0; i < 10; ++i) {
            // With no focused widget the key goes to the window, so the loop never sends to null.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                            Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        QCOMPARE(reached, (QSet<QWidget*>{folder_entry(window), image_entry(window)}));
    }

    // The scratch icons lie in a folder of the window's own inside TEMP, named after the run, which
    // only its user may enter and which goes with the window.
    void scratch_folder_per_window_data() {
        QTest::addColumn<std::optional<QByteArray>>("temp");
        QTest::addColumn<QString>("parent");

        // Static because the rows run after this function returns; a local directory would already
        // have been deleted by then.
        static const QTemporaryDir chosen;
        QVERIFY(chosen.isValid());
        QTest::newRow("TEMP set") << std::optional<QByteArray>(QFile::encodeName(chosen.path()))
                                  << chosen.path();
        QTest::newRow("TEMP unset") << std::optional<QByteArray>() << QDir::tempPath();
        // An empty value must behave like an unset one, so both rows expect the system's temporary
        // path.
        QTest::newRow("TEMP empty") << std::optional<QByteArray>("") << QDir::tempPath();
    }

    void scratch_folder_per_window() {
        QFETCH(std::optional<QByteArray>, temp);
        QFETCH(QString, parent);

        // Declared before the windows so that it is destroyed after them; TEMP keeps the row's
        // value for their whole lifetime.
        const ScopedEnv env("TEMP", temp);
        // Reads the directory anew on each call. The process id in the pattern, such as
        // kestrix-*-4321-* for process 4321, keeps folders of other runs out of the counts.
        const auto folders = [&parent] {
            return QDir(parent).entryList(
                {QStringLiteral("kestrix-*-%1-*").arg(QCoreApplication::applicationPid())},
                QDir::Dirs | QDir::Hidden);
        };
        // The counts below are absolute, so they need a start with no folder from this process.
        QCOMPARE(folders(), QStringList());
        {
            Kestrix window;
            // Made by the first apply, not before.
            QCOMPARE(folders(), QStringList());
            // Taking the first path is what creates the folder. Only the text of the path is
            // examined, so the icon file itself need not exist.
            const QFileInfo icon(to_qstring(window._scratch.take().path()));
            QCOMPARE(icon.fileName(), QStringLiteral("icon-0.ico"));
            QCOMPARE(folders().size(), 1);
            // The size check above guarantees a first element.
            const QFileInfo made(QDir(parent).filePath(folders().constFirst()));
            QCOMPARE(made.absoluteFilePath(), icon.absolutePath());
            QVERIFY(made.isDir());
#ifndef Q_OS_WIN // Windows keeps the user's TEMP private through its access lists instead.
            // Masks out the owner's bits and expects nothing to remain: mode 0700 passes, while
            // 0750 would leave the group's read and execute bits.
            QCOMPARE(made.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                     QFile::Permissions());
#endif
            // Two windows never share one.
            Kestrix other;
            (void)other._scratch.take();
            QCOMPARE(folders().size(), 2);
        }
        // Both windows were destroyed at the closing brace above, so their folders must be gone
        // although TEMP is still overridden.
        QCOMPARE(folders(), QStringList());
    }
};

} // namespace kestrix

// The generated main creates the application object that widgets need before it runs the slots.
// The moc output is included afterwards because the Q_OBJECT class is defined in this source and
// must be complete first.
QTEST_MAIN(kestrix::KestrixTest)
#include "kestrix_test.moc"
