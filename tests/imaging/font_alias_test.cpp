#include "font_alias.h"
#include "svg_rewrite.h"
#include "svg_tree.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>

namespace {

// The family fontconfig draws a pattern with, as fc-match names it; null when fc-match is missing.
QString fc_match(const QString& pattern) {
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("--format=%{family[0]}"), pattern});
    if (!match.waitForFinished() || match.exitStatus() != QProcess::NormalExit ||
        match.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(match.readAllStandardOutput()).trimmed();
}

// Names the system maps to families of its own, and one it has no mapping for.
TEST(SystemFontAlias, IsWhatFontconfigMatches) {
    const QString fallback = fc_match(QString());
    if (fallback.isEmpty()) {
        GTEST_SKIP() << "fontconfig's fc-match is not installed";
    }
    for (const char* name : {"Times", "serif", "Arial", "Helvetica", "sans-serif"}) {
        SCOPED_TRACE(name);
        const QString expected = fc_match(QString::fromLatin1(name));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(kestrix::system_font_alias(QString::fromLatin1(name)),
                  expected == fallback ? QString() : expected);
    }
    EXPECT_EQ(kestrix::system_font_alias(QStringLiteral("Kestrix Nenhuma Fonte")), QString());
}

// A font list in an SVG is written as the family the system draws its first known name with.
TEST(SystemFontAlias, FontListsDrawnInTheFamilyTheSystemMapsThemTo) {
    if (fc_match(QString()).isEmpty()) {
        GTEST_SKIP() << "fontconfig's fc-match is not installed";
    }
    int argc = 1;
    char name[] = "font_alias_test";
    char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);
    const struct {
        const char* list;
        QString family;
    } rows[] = {
        {"Times,serif", fc_match(QStringLiteral("Times"))},
        {"Arial, sans-serif", fc_match(QStringLiteral("Arial"))},
        {"'Helvetica', sans-serif", fc_match(QStringLiteral("Helvetica"))},
        {"Kestrix Nenhuma Fonte, serif", fc_match(QStringLiteral("serif"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        if (!QFontDatabase::hasFamily(row.family)) {
            ADD_FAILURE() << "fontconfig names " << row.family.toStdString()
                          << ", which Qt does not know";
            continue;
        }
        const QByteArray document =
            "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'><text "
            "font-family=\"" +
            QByteArray(row.list) + "\">Kx</text></svg>";
        const kestrix::SvgTree tree = kestrix::parsed_svg(kestrix::rewritten_svg(document).xml);
        EXPECT_EQ(tree.elements.at(1).attribute(u"font-family"), row.family);
    }
}

} // namespace
