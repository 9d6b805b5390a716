/*
 * Tests a text field that shows a hint inside itself, as its real text in a dim colour, and swaps
 * it out when the focus comes and goes. A small fixture puts the field beside a plain one so that
 * tests can move the focus between them, and the checks read the text and the palette after each
 * move. Those moves need an active window, so the tests that make them wait for activation first.
 * The later tests grab the field as an image and count pixels to check the ring, the caret and the
 * padding.
 */
#include "hinted_entry.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace kestrix;

namespace {

// The colours are written in lower case because QColor::name() gives them so and they are compared
// as text.
const QString HINT = QStringLiteral("Arraste ou navegue até a pasta…");
const QString DIM = QStringLiteral("#94a3b8");
const QString BRIGHT = QStringLiteral("#f8fafc");

// The entry in an active window, beside a plain field to move the focus to.
struct Fixture {
    // The window is the parent of both fields and deletes them with itself, which is why the two
    // pointers are plain and the fixture has no destructor.
    QWidget window;
    HintedEntry* entry;
    QLineEdit* elsewhere;

    explicit Fixture(const QString& hint = HINT)
        : entry(new HintedEntry(&window, hint)), elsewhere(new QLineEdit(&window)) {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(entry);
        row->addWidget(elsewhere);
        window.resize(500, 60);
        // Otherwise the entry, first in the tab order, takes the focus when the window activates.
        elsewhere->setFocus();
        window.show();
        window.activateWindow();
    }

    QString colour() const { return entry->palette().color(QPalette::Text).name(); }

    // The focus is moved with setFocus, so no click position matters. Without an active window the
    // field would not get its focus events.
    void enter() { entry->setFocus(Qt::MouseFocusReason); }
    void leave() { elsewhere->setFocus(Qt::MouseFocusReason); }
};

// Types text key by key; QTest::keyClicks knows ASCII only, and the hints hold "é" and "…".
void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Counts exact matches, so a pixel blended at a glyph's edge does not count. QRect's bottom and
// right are its last row and column, hence the inclusive loops.
int pixels_of(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class HintedEntryTest final : public QObject {
    Q_OBJECT

private slots:
    void starts_with_the_hint_in_dim_text() {
        Fixture fixture;
        QCOMPARE(fixture.entry->text(), HINT);
        QCOMPARE(fixture.colour(), DIM);
    }

    // One full round: the focus empties the field and makes its text bright, and leaving it empty
    // restores both the hint and the dim colour.
    void focus_clears_the_hint_and_leaving_empty_brings_it_back() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));

        fixture.enter();
        QVERIFY(fixture.entry->hasFocus());
        QCOMPARE(fixture.entry->text(), QString());
        QCOMPARE(fixture.colour(), BRIGHT);

        fixture.leave();
        QCOMPARE(fixture.entry->text(), HINT);
        QCOMPARE(fixture.colour(), DIM);
    }

    void typed_text_stays_when_leaving() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));

        fixture.enter();
        QTest::keyClicks(fixture.entry, QStringLiteral("/home/ana/Fotos"));
        fixture.leave();
        QCOMPARE(fixture.entry->text(), QStringLiteral("/home/ana/Fotos"));
        QCOMPARE(fixture.colour(), BRIGHT);

        // A second focus must not empty the field, since what it holds is not the hint.
        fixture.enter();
        QCOMPARE(fixture.entry->text(), QStringLiteral("/home/ana/Fotos"));
    }

    // A field holding the hint's text is taken for an untouched one, however the text came.
    void typed_hint_is_cleared_on_the_next_focus() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));

        fixture.enter();
        type(fixture.entry, HINT);
        fixture.leave();
        QCOMPARE(fixture.entry->text(), HINT);

        fixture.enter();
        QCOMPARE(fixture.entry->text(), QString());
        QCOMPARE(fixture.colour(), BRIGHT);
    }

    // A path set by the program counts as real text: bright, and kept on focus. Once the user
    // deletes it, the field is empty on leaving and falls back to the hint.
    void cleared_path_brings_the_hint_back() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));

        fixture.entry->set_path(QStringLiteral("/home/ana/Fotos"));
        QCOMPARE(fixture.colour(), BRIGHT);

        fixture.enter();
        QCOMPARE(fixture.entry->text(), QStringLiteral("/home/ana/Fotos"));
        // Selects everything and deletes it from the keyboard, as a user would.
        QTest::keyClick(fixture.entry, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(fixture.entry, Qt::Key_Backspace);
        QCOMPARE(fixture.entry->text(), QString());
        fixture.leave();

        QCOMPARE(fixture.entry->text(), HINT);
        QCOMPARE(fixture.colour(), DIM);
    }

    // With nothing to show as a hint, an empty field must stay bright both before and after a
    // visit, or typed text could start out dim.
    void empty_hint_makes_a_plain_field() {
        Fixture fixture(QString{});
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        QCOMPARE(fixture.entry->text(), QString());
        QCOMPARE(fixture.colour(), BRIGHT);

        fixture.enter();
        fixture.leave();
        QCOMPARE(fixture.entry->text(), QString());
        QCOMPARE(fixture.colour(), BRIGHT);
    }

    void disabled_text_is_dim() {
        Fixture fixture;
        fixture.entry->set_path(QStringLiteral("/home/ana/Fotos"));
        // Asks the palette for its disabled colours directly, so the field need not be disabled.
        QCOMPARE(fixture.entry->palette().color(QPalette::Disabled, QPalette::Text).name(), DIM);
    }

    // The ring is BORDER #2f3b52 unfocused and ACCENT #14b8a6 focused; the caret is ACCENT too,
    // so an empty focused field shows accent pixels inside the ring and an unfocused one none.
    void ring_and_caret_show_the_focus() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        // Cut in from the edges so that the ring's own accent pixels are not counted as the caret.
        const QRect inner = fixture.entry->rect().adjusted(1, 1, -2, -2);
        const QColor accent(0x14, 0xb8, 0xa6);

        QImage drawn = fixture.entry->grab().toImage();
        QCOMPARE(drawn.pixelColor(0, 0).name(), QStringLiteral("#2f3b52"));
        QCOMPARE(drawn.pixelColor(fixture.entry->width() - 1, fixture.entry->height() - 1).name(),
                 QStringLiteral("#2f3b52"));
        QCOMPARE(drawn.pixelColor(fixture.entry->width() - 3, 3).name(), QStringLiteral("#1a2436"));
        QCOMPARE(pixels_of(drawn, inner, accent), 0);

        fixture.enter();
        drawn = fixture.entry->grab().toImage();
        QCOMPARE(drawn.pixelColor(0, 0).name(), QStringLiteral("#14b8a6"));
        QVERIFY(pixels_of(drawn, inner, accent) > 0);
        // The bright text colour appears nowhere inside: the hint is gone and the caret is not
        // drawn in it.
        QCOMPARE(pixels_of(drawn, inner, QColor(0xf8, 0xfa, 0xfc)), 0);
    }

    // Its height is the font's line, 8 px of padding above and below it, and the 1 px ring; the
    // padding stays clear of the text, which fills the line between.
    void is_its_text_line_and_8_px_each_side_inside_the_ring_data() {
        // Zero leaves the font as the field made it; a larger size shows that the height follows
        // the font.
        QTest::addColumn<int>("points");
        QTest::newRow("the theme's 10 pt") << 0;
        QTest::newRow("20 pt") << 20;
    }

    void is_its_text_line_and_8_px_each_side_inside_the_ring() {
        QFETCH(int, points);

        Fixture fixture;
        if (points > 0) {
            QFont font = fixture.entry->font();
            font.setPointSize(points);
            fixture.entry->setFont(font);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        // The layout resizes the field some time after the font has changed, so the height is
        // waited for.
        QTRY_COMPARE(fixture.entry->height(),
                     QFontMetrics(fixture.entry->font()).height() + 8 + 8 + 1 + 1);

        const QImage drawn = fixture.entry->grab().toImage();
        const int w = fixture.entry->width();
        const int h = fixture.entry->height();
        const QColor field(0x1a, 0x24, 0x36);
        // Rows 1 to 8 and h - 9 to h - 2 are padding, and rows 0 and h - 1 are the ring. For a
        // font line of 17 px, h is 35: padding in rows 1 to 8 and 26 to 33, text in 9 to 25.
        for (const QRect& padding : {QRect(1, 1, w - 2, 8), QRect(1, h - 9, w - 2, 8)}) {
            QCOMPARE(pixels_of(drawn, padding, field), padding.width() * padding.height());
        }
        const QRect line(1, 9, w - 2, h - 18);
        // Some pixel of the text line must differ from the background. Otherwise the padding check
        // would also pass for a field that draws no text.
        QVERIFY(pixels_of(drawn, line, field) < line.width() * line.height());
    }

    void nothing_can_be_dropped() {
        Fixture fixture;
        QVERIFY(!fixture.entry->acceptDrops());
    }
};

QTEST_MAIN(HintedEntryTest)
#include "hinted_entry_test.moc"
