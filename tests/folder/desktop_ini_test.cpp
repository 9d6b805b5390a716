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
        // Windows ends a line at LF alone: after lone CRs the whole text is one header line, which
        // names its section up to its last ']' and says nothing more.
        {"[.ShellClassInfo]\rIconIndex=1\rInfoTip=x\r",
         "[.ShellClassInfo]\rIconIndex=1\rInfoTip=x\r\r\nIconResource=folder_icon.ico,0\r\n"},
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
    };
    for (const auto& row : rows) {
        EXPECT_EQ(icon_location(row.file), row.location) << row.file;
    }
}

} // namespace
