#include "folder/folder_error.h"
#include "folder/folder_icon.h"
#include "platform/platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using kestrix::FolderError;
using kestrix::platform::file_attributes;

// The six lines the shell reads, each ending in CR LF, as the published desktop.ini format has
// them: 18 + 32 + 13 + 7 + 6 + 21 bytes.
const std::string EXPECTED_DESKTOP_INI = "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"
                                         "[ViewState]\r\nMode=\r\nVid=\r\nFolderType=Generic\r\n";

constexpr std::uint32_t SHOWN_FLAGS = kestrix::FILE_ATTRIBUTE_READONLY |
                                      kestrix::FILE_ATTRIBUTE_HIDDEN |
                                      kestrix::FILE_ATTRIBUTE_SYSTEM;

// The read-only, hidden and system flags of a path, or nothing where the file system keeps none.
std::optional<std::uint32_t> shown_flags(const fs::path& path) {
    const auto attributes = file_attributes(path);
    if (!attributes) {
        return std::nullopt;
    }
    return *attributes & SHOWN_FLAGS;
}

// True where the file system keeps Windows attributes (Windows, or a Linux one with user xattrs).
bool attributes_are_kept(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    std::ofstream(probe).put('x');
    kestrix::platform::set_file_attributes(probe, kestrix::FILE_ATTRIBUTE_HIDDEN);
    const bool kept = shown_flags(probe) == kestrix::FILE_ATTRIBUTE_HIDDEN;
    fs::remove(probe);
    return kept;
}

class FolderIcon : public ::testing::Test {
protected:
    TempFolder folder;
    TempFolder source;
};

TEST_F(FolderIcon, InstallWritesIconCopyAndExactDesktopIni) {
    const auto icon = source.write("any name.ico", std::string("\0\0\1\0icon bytes", 14));
    fs::last_write_time(icon, fs::last_write_time(icon) - std::chrono::hours(30));

    EXPECT_EQ(kestrix::set_folder_icon(folder.path(), icon),
              "Ícone aplicado com sucesso em '" + kestrix::utf8_text(folder.path().filename()) +
                  "'!");

    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), read_bytes(icon));
    EXPECT_EQ(fs::last_write_time(folder.path() / "folder_icon.ico"), fs::last_write_time(icon));
    const std::string ini = read_bytes(folder.path() / "desktop.ini");
    EXPECT_EQ(ini.size(), 97u);
    EXPECT_EQ(ini, EXPECTED_DESKTOP_INI);
}

TEST_F(FolderIcon, InstallSetsTheAttributesTheShellNeeds) {
    if (!attributes_are_kept(folder.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(shown_flags(folder.path() / "desktop.ini"),
              kestrix::FILE_ATTRIBUTE_HIDDEN | kestrix::FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(shown_flags(folder.path() / "folder_icon.ico"), kestrix::FILE_ATTRIBUTE_HIDDEN);
    // Wine drops the read-only flag of a folder; the system flag is what the shell looks for.
    EXPECT_TRUE(*shown_flags(folder.path()) & kestrix::FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(FolderIcon, ReinstallReplacesHiddenFilesAndForeignSettings) {
    kestrix::set_folder_icon(folder.path(), source.write("first.ico", "first icon"));
    folder.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=someone else's\r\n");
    kestrix::platform::set_file_attributes(folder.path() / "desktop.ini",
                                           kestrix::FILE_ATTRIBUTE_HIDDEN |
                                               kestrix::FILE_ATTRIBUTE_SYSTEM |
                                               kestrix::FILE_ATTRIBUTE_READONLY);

    kestrix::set_folder_icon(folder.path(), source.write("second.ico", "second icon"));

    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "second icon");
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), EXPECTED_DESKTOP_INI);
}

TEST_F(FolderIcon, RestoreRemovesBothFilesAndClearsTheFolder) {
    folder.write("keep.txt", "user data");
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));

    EXPECT_EQ(kestrix::reset_folder_icon(folder.path()),
              "Ícone de '" + kestrix::utf8_text(folder.path().filename()) +
                  "' restaurado para o padrão!");

    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
    EXPECT_FALSE(fs::exists(folder.path() / "folder_icon.ico"));
    EXPECT_EQ(read_bytes(folder.path() / "keep.txt"), "user data");
    if (const auto flags = shown_flags(folder.path())) {
        EXPECT_EQ(*flags, 0u);
    }
}

TEST_F(FolderIcon, RestoreOfPlainFolderSucceeds) {
    EXPECT_EQ(kestrix::reset_folder_icon(folder.path()),
              "Ícone de '" + kestrix::utf8_text(folder.path().filename()) +
                  "' restaurado para o padrão!");
}

TEST_F(FolderIcon, NonAsciiFolderNameWorksAndShowsUnchanged) {
    const fs::path photos = folder.path() / fs::path(u8"Fotos de férias ✓ 日本");
    fs::create_directory(photos);
    EXPECT_EQ(kestrix::set_folder_icon(photos, source.write("x.ico", "icon")),
              "Ícone aplicado com sucesso em 'Fotos de férias ✓ 日本'!");
    EXPECT_EQ(read_bytes(photos / "desktop.ini"), EXPECTED_DESKTOP_INI);
    EXPECT_EQ(kestrix::reset_folder_icon(photos),
              "Ícone de 'Fotos de férias ✓ 日本' restaurado para o padrão!");
    EXPECT_TRUE(fs::is_empty(photos));
}

TEST_F(FolderIcon, NotAFolderIsRefusedBeforeAnythingIsWritten) {
    const auto icon = source.write("x.ico", "icon");
    const auto file = folder.write("plain.txt", "text");
    for (const fs::path& target : {folder.path() / "missing", file, fs::path()}) {
        try {
            kestrix::set_folder_icon(target, icon);
            ADD_FAILURE() << "accepted " << target;
        } catch (const FolderError& error) {
            EXPECT_STREQ(error.what(), "Caminho selecionado não é uma pasta válida.");
        }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
    EXPECT_FALSE(fs::exists(folder.path() / "folder_icon.ico"));
}

TEST_F(FolderIcon, FoldersOwnIconAsSourceFailsAndStaysWhole) {
    const auto own = folder.write("folder_icon.ico", "the only copy");
    EXPECT_THROW(kestrix::set_folder_icon(folder.path(), own), FolderError);
    EXPECT_EQ(read_bytes(own), "the only copy");
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
}

TEST_F(FolderIcon, FailedStepStopsAndKeepsWhatEarlierStepsDid) {
    // A folder where desktop.ini should go: the write fails for any user, root included.
    fs::create_directory(folder.path() / "desktop.ini");
    try {
        kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
        ADD_FAILURE() << "a failed write was reported as success";
    } catch (const FolderError& error) {
        EXPECT_NE(std::string(error.what()).find("desktop.ini"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "icon");
}

TEST_F(FolderIcon, UnreadableSourceIsReportedBeforeAnythingChanges) {
    const auto earlier = folder.write("folder_icon.ico", "earlier icon");
    for (const fs::path& icon : {source.path() / "gone.ico", source.path()}) {
        try {
            kestrix::set_folder_icon(folder.path(), icon);
            ADD_FAILURE() << "an unreadable icon was reported as success: " << icon;
        } catch (const FolderError& error) {
            EXPECT_NE(std::string(error.what()).find(kestrix::utf8_text(icon)), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(read_bytes(earlier), "earlier icon");
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
}

TEST(FolderDisplayName, IsTheLastComponentIgnoringTrailingSeparators) {
    struct Row {
        fs::path path;
        std::string name;
    };
    std::vector<Row> rows{
        {"/home/ana/Fotos", "Fotos"},
        {"/home/ana/Fotos/", "Fotos"},
        {"/home/ana/Fotos//", "Fotos"},
        {"Fotos", "Fotos"},
        {"/", ""},
    };
#ifdef _WIN32
    rows.push_back({"D:\\Fotos\\", "Fotos"});
    rows.push_back({"D:/Fotos/Praia", "Praia"});
    rows.push_back({"D:\\", ""});
#endif
    for (const Row& row : rows) {
        EXPECT_EQ(kestrix::folder_display_name(row.path), row.name) << row.path;
    }
}

#ifndef _WIN32
TEST_F(FolderIcon, PlantedLinkIsReplacedNotFollowed) {
    const auto outside = source.write("notes.txt", "precious");
    fs::create_symlink(outside, folder.path() / "desktop.ini");
    fs::create_symlink(outside, folder.path() / "folder_icon.ico");

    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));

    EXPECT_EQ(read_bytes(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(folder.path() / "desktop.ini"));
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), EXPECTED_DESKTOP_INI);
    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "icon");
}
#endif

} // namespace
