#include "desktop_ini.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using kestrix::desktop_ini::icon_location;
using kestrix::desktop_ini::with_our_icon;
using kestrix::desktop_ini::without_icon;

TEST(DesktopIni, PointingAtOurIconKeepsEveryOtherLineAndTheLineEnds) {
    const struct {
        std::string before;
        std::string after;
    } rows[] = {
        // No section: added at the end, in the file's own line ends.
        {"[ViewState]\nMode=4\n",
         "[ViewState]\nMode=4\n[.ShellClassInfo]\nIconResource=folder_icon.ico,0\n"},
        // The last line has no end: it gets one before the added lines.
        {"[ViewState]\r\nMode=4",
         "[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"},
        {"", "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"},
        // The section is the last line, without an end.
        {"InfoTip=x\r\n[.ShellClassInfo]",
         "InfoTip=x\r\n[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"},
        // Names are matched whatever their case and spacing; other sections keep their icon keys.
        {"[Other]\nIconFile=keep.ico\n [.shellclassinfo] \n iconfile = "
         "a.ico\nICONINDEX=3\nInfoTip=x\n",
         "[Other]\nIconFile=keep.ico\n [.shellclassinfo] "
         "\nIconResource=folder_icon.ico,0\nInfoTip=x\n"},
        // Already ours: unchanged, so a re-apply writes the same bytes.
        {"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=x\r\n",
         "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=x\r\n"},
        // Windows ends a line at a lone CR as at LF: lines so ended keep their ends, and ours
        // takes the end of the file's first line.
        {"[.ShellClassInfo]\rIconIndex=1\rInfoTip=x\r",
         "[.ShellClassInfo]\rIconResource=folder_icon.ico,0\rInfoTip=x\r"},
        {"[X]\rA=[1]\n[.ShellClassInfo]\rIconFile=a.ico\r\nB=2",
         "[X]\rA=[1]\n[.ShellClassInfo]\rIconResource=folder_icon.ico,0\rB=2"},
        // Before an empty LF line a lone CR would read back as CR LF, swallowing that line.
        {"[.ShellClassInfo]\rIconFile=a.ico\n\nMode=4\r",
         "[.ShellClassInfo]\rIconResource=folder_icon.ico,0\r\n\nMode=4\r"},
        {"[.ShellClassInfo]\rIconResource=folder_icon.ico,0\r\n\nMode=4\r",
         "[.ShellClassInfo]\rIconResource=folder_icon.ico,0\r\n\nMode=4\r"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(with_our_icon(row.before), row.after) << row.before;
    }
}

TEST(DesktopIni, Utf16FileStaysUtf16) {
    EXPECT_EQ(with_our_icon(utf16_file(u"[ViewState]\r\nMode=ç\r\n")),
              utf16_file(u"[ViewState]\r\nMode=ç\r\n[.ShellClassInfo]\r\n"
                         u"IconResource=folder_icon.ico,0\r\n"));
    EXPECT_EQ(without_icon(utf16_file(u"[.ShellClassInfo]\r\nIconResource=a,0\r\nInfoTip=ç\r\n")),
              utf16_file(u"[.ShellClassInfo]\r\nInfoTip=ç\r\n"));
    EXPECT_EQ(without_icon(utf16_file(u"\r\n[.ShellClassInfo]\r\nIconResource=a,0\r\n")),
              std::nullopt);
}

// The marks Windows' profile functions look for: UTF-8, and UTF-16 in either byte order, where a
// last odd byte dangles unread. Each edit keeps the mark, the byte order and that byte.
TEST(DesktopIni, EncodingIsFoundByItsMarkAndKept) {
    const auto big_endian = [](std::string bytes) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::swap(bytes[i], bytes[i + 1]);
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string own;
        std::string with_icon;
    } rows[] = {
        {"UTF-8 mark: the first line is the header",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\nInfoTip=é\r\n",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=é\r\n"},
        {"UTF-16 big-endian", big_endian(utf16_file(u"[.ShellClassInfo]\r\nInfoTip=ç\r\n")),
         big_endian(
             utf16_file(u"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=ç\r\n"))},
        {"UTF-16 little-endian with a dangling byte",
         utf16_file(u"[.ShellClassInfo]\r\nInfoTip=ç\r\n") + "\r",
         utf16_file(u"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=ç\r\n") +
             "\r"},
        {"UTF-16 big-endian with a dangling byte, section added",
         big_endian(utf16_file(u"[ViewState]\nMode=4\n")) + "\n",
         big_endian(utf16_file(u"[ViewState]\nMode=4\n[.ShellClassInfo]\n"
                               u"IconResource=folder_icon.ico,0\n")) +
             "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(with_our_icon(row.own), row.with_icon);
        EXPECT_EQ(with_our_icon(row.with_icon), row.with_icon);
        EXPECT_EQ(without_icon(row.with_icon), row.own);
        EXPECT_EQ(icon_location(row.with_icon), "folder_icon.ico,0");
    }
}

// Windows reads the first [.ShellClassInfo] alone: a later one is neither edited nor read.
TEST(DesktopIni, OnlyTheFirstShellSectionCounts) {
    const std::string two_sections = "[.ShellClassInfo]\nInfoTip=a\n[X]\n[.ShellClassInfo]\n"
                                     "IconResource=later.ico,0\n";
    EXPECT_EQ(with_our_icon(two_sections),
              "[.ShellClassInfo]\nIconResource=folder_icon.ico,0\nInfoTip=a\n[X]\n"
              "[.ShellClassInfo]\nIconResource=later.ico,0\n");
    EXPECT_EQ(icon_location(two_sections), std::nullopt);
    EXPECT_EQ(without_icon(two_sections), two_sections);
    // A header names its section up to the line's last ']', spaces inside the brackets included.
    EXPECT_EQ(icon_location("[.ShellClassInfo] ; note\nIconFile=a.ico\n"), "a.ico,0");
    EXPECT_EQ(icon_location("[ .ShellClassInfo ]\nIconFile=a.ico\n"), std::nullopt);
}

// Without the saved copy, a restore also takes away the header an apply added at the end.
TEST(DesktopIni, WithoutIconDropsTheHeaderAnApplyAdded) {
    const struct {
        std::string file;
        std::optional<std::string> without;
    } rows[] = {
        {"[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n",
         "[ViewState]\r\nMode=4\r\n"},
        // Another program's key under that header: the header was there before us.
        {"[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\nIconFile=a.ico\r\n",
         "[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\n"},
        // Not the last line: kept.
        {"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n[ViewState]\r\nMode=4\r\n",
         "[.ShellClassInfo]\r\n[ViewState]\r\nMode=4\r\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(without_icon(row.file), row.without) << row.file;
    }
}

TEST(DesktopIni, WithoutIconLeavesNothingWhenOnlyIconKeysAndSectionsWereThere) {
    EXPECT_EQ(without_icon("[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n\r\n[X]\r\n"),
              std::nullopt);
    EXPECT_EQ(without_icon("; a note\n[.ShellClassInfo]\nIconFile=a.ico\n"),
              "; a note\n[.ShellClassInfo]\n");
    EXPECT_EQ(without_icon("[X]\nIconFile=a.ico\n[.ShellClassInfo]\nIconFile=a.ico\n"),
              "[X]\nIconFile=a.ico\n[.ShellClassInfo]\n");
}

TEST(DesktopIni, IconLocationIsWhatTheShellSectionPointsAt) {
    const struct {
        std::string file;
        std::optional<std::string> location;
    } rows[] = {
        {"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n", "folder_icon.ico,0"},
        // IconResource outranks IconFile; names in any case and spacing.
        {"[.shellclassinfo]\n iconfile = a.ico\nICONRESOURCE = C:\\b.dll,-3 \n", "C:\\b.dll,-3"},
        {"[.ShellClassInfo]\nIconFile=icone.ico\nIconIndex=2\n", "icone.ico,2"},
        {"[.ShellClassInfo]\nIconFile=icone.ico\n", "icone.ico,0"},
        // Keys of other sections, an index alone or an empty value point at nothing.
        {"[Other]\nIconResource=x.ico,0\n[.ShellClassInfo]\nInfoTip=x\n", std::nullopt},
        {"[.ShellClassInfo]\nIconIndex=4\nIconResource=\n", std::nullopt},
        {"", std::nullopt},
        {utf16_file(u"[.ShellClassInfo]\r\nIconResource=\u00cdcone \U0001F3B5.ico,1\r\n"),
         "\xC3\x8D"
         "cone \xF0\x9F\x8E\xB5.ico,1"},
        // The first key of each name counts, as Windows reads it.
        {"[.ShellClassInfo]\nIconResource=first.ico,0\nIconResource=second.ico,0\n", "first.ico,0"},
        {"[.ShellClassInfo]\nIconFile=a.ico\nIconIndex=2\niconindex=5\n", "a.ico,2"},
        // 8-bit text comes as UTF-8: kept when it is UTF-8 already, else read as Windows-1252
        // (0xCD is Í, 0x80 is €, 0x81 is the C1 control Windows maps it to).
        {"[.ShellClassInfo]\nIconFile=\xC3\x8D"
         "cone.ico\n",
         "\xC3\x8D"
         "cone.ico,0"},
        {"[.ShellClassInfo]\nIconFile=\xCD"
         "cone\x80\x81.ico\n",
         "\xC3\x8D"
         "cone\xE2\x82\xAC\xC2\x81.ico,0"},
        // An overlong form or an encoded surrogate is no UTF-8.
        {"[.ShellClassInfo]\nIconFile=\xC0\xAF\xED\xA0\x80\n",
         "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xE2\x82\xAC,0"},
        // A value after a UTF-8 mark is UTF-8.
        {"\xEF\xBB\xBF[.ShellClassInfo]\nIconFile=\xE2\x9C\x93.ico\n", "\xE2\x9C\x93.ico,0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(icon_location(row.file), row.location) << row.file;
    }
}

} // namespace
