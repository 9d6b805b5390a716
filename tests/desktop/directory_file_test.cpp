// Edits of a folder's .directory on text alone, the expected files written out by hand from the
// way KDE's configuration reader reads them.

#include "directory_file.h"

#include <gtest/gtest.h>

namespace {

using namespace kestrix::directory_file;

constexpr std::string_view ICON = "./folder_icon.ico";

TEST(DirectoryFile, WithIconPutsOursFirstAndNoOtherIconLeft) {
    const struct {
        const char* name;
        std::string bytes;
        std::string edited;
    } rows[] = {
        {"none", "", "[Desktop Entry]\nIcon=./folder_icon.ico\n"},
        {"another group only", "[Dolphin]\nViewMode=1\n",
         "[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=./folder_icon.ico\n"},
        {"no last line end", "[Dolphin]\nViewMode=1",
         "[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=./folder_icon.ico\n"},
        // Plain, localised and spaced Icon keys all go; the rest of the group stays in place.
        {"icons replaced",
         "# mine\n[Desktop Entry]\nName=Fotos\nIcon=folder-pictures\nIcon[pt_BR]=pasta\n"
         "  Icon = x.png\nIconSize=3\n",
         "# mine\n[Desktop Entry]\nIcon=./folder_icon.ico\nName=Fotos\nIconSize=3\n"},
        // KDE merges a group written twice, the last key winning: ours is the only one left.
        {"group twice", "[Desktop Entry]\nIcon=a\n[Dolphin]\nIcon=kept\n[Desktop Entry]\nIcon=b\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\n[Dolphin]\nIcon=kept\n[Desktop Entry]\n"},
        {"CR LF kept", "[Desktop Entry]\r\nName=Fotos\r\n",
         "[Desktop Entry]\r\nIcon=./folder_icon.ico\r\nName=Fotos\r\n"},
        {"header last, no line end", "[Desktop Entry]",
         "[Desktop Entry]\nIcon=./folder_icon.ico\n"},
        {"ours already", "[Desktop Entry]\nIcon=./folder_icon.ico\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(with_icon(row.bytes, ICON), row.edited) << row.name;
    }
}

TEST(DirectoryFile, WithoutIconTakesOnlyOurLineAndTheHeaderAnEditAdded) {
    const struct {
        const char* name;
        std::string bytes;
        std::string rest;
    } rows[] = {
        {"our whole file", "[Desktop Entry]\nIcon=./folder_icon.ico\n", ""},
        {"added at the end", "[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=./folder_icon.ico\n",
         "[Dolphin]\nViewMode=1\n"},
        {"group with more keys", "[Desktop Entry]\r\nIcon=./folder_icon.ico\r\nName=Fotos\r\n",
         "[Desktop Entry]\r\nName=Fotos\r\n"},
        // Dolphin wrote its group after ours: the header stays, as it is not the last line.
        {"header not last", "[Desktop Entry]\nIcon=./folder_icon.ico\n[Dolphin]\nViewMode=1\n",
         "[Desktop Entry]\n[Dolphin]\nViewMode=1\n"},
        {"another icon is not ours", "[Desktop Entry]\nIcon=folder-music\n",
         "[Desktop Entry]\nIcon=folder-music\n"},
        {"our value in another group", "[Dolphin]\nIcon=./folder_icon.ico\n",
         "[Dolphin]\nIcon=./folder_icon.ico\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(without_icon(row.bytes, ICON), row.rest) << row.name;
    }
}

// Given the file our edit was made from, the Icon keys the edit took out come back in place of
// ours, each line as it was and ended the way ours was.
TEST(DirectoryFile, WithoutIconGivesBackTheIconsTheEditTookOut) {
    const struct {
        const char* name;
        std::string original;
        std::string bytes; // the edit, as Dolphin rewrote it since
        std::string rest;
    } rows[] = {
        {"none to give back", "[Dolphin]\nViewMode=1\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\n[Dolphin]\nViewMode=2\n",
         "[Desktop Entry]\n[Dolphin]\nViewMode=2\n"},
        {"plain, localised and spaced, from two groups",
         "[Desktop Entry]\nIcon=a\nIcon[de]=b\n[X]\nIcon=no\n[Desktop Entry]\n Icon = c\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\nName=n\n",
         "[Desktop Entry]\nIcon=a\nIcon[de]=b\n Icon = c\nName=n\n"},
        {"LF lines into CR LF", "[Desktop Entry]\nIcon=a\n",
         "[Desktop Entry]\r\nIcon=./folder_icon.ico\r\n[Dolphin]\r\n",
         "[Desktop Entry]\r\nIcon=a\r\n[Dolphin]\r\n"},
        {"CR LF lines into LF, ours last without its end", "[Desktop Entry]\r\nIcon=a\r\nIcon=b",
         "[Desktop Entry]\nIcon=./folder_icon.ico", "[Desktop Entry]\nIcon=a\nIcon=b"},
        {"our line gone: nothing given back", "[Desktop Entry]\nIcon=a\n",
         "[Desktop Entry]\nIcon=folder-blue\n", "[Desktop Entry]\nIcon=folder-blue\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(without_icon(row.bytes, ICON, row.original), row.rest) << row.name;
    }
}

TEST(DirectoryFile, IconOfIsTheLastPlainIconOfTheEntryGroup) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> icon;
    } rows[] = {
        {"none", "", std::nullopt},
        {"other group", "[Dolphin]\nIcon=x\n", std::nullopt},
        {"spaced", "[Desktop Entry]\n Icon = ./folder_icon.ico \r\n", "./folder_icon.ico"},
        {"localised only", "[Desktop Entry]\nIcon[pt_BR]=pasta\n", std::nullopt},
        {"last wins", "[Desktop Entry]\nIcon=a\n[X]\n[Desktop Entry]\nIcon=b\n", "b"},
        {"comment", "[Desktop Entry]\n#Icon=a\n", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(icon_of(row.bytes), row.icon) << row.name;
    }
}

} // namespace
