// A folder's .directory on a real file system, read back with KDE's own configuration reader
// (kreadconfig5, Debian's libkf5config-bin), as Dolphin reads it.

#include "failure.h"
#include "kde_directory.h"
#include "kde_reads.h"
#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using kestrix::Failure;
namespace kde_directory = kestrix::kde_directory;

const fs::path ICON_NAME = "folder_icon.ico";

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class KdeDirectory : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path folder = temp.path() / "Fotos";
    fs::path file = folder / ".directory";

    void SetUp() override {
        fs::create_directories(folder);
        temp.write("Fotos/folder_icon.ico", "icon");
    }
};

TEST_F(KdeDirectory, AFolderWithoutOneGetsOursAndLosesItOnRestore) {
    kde_directory::show_icon(folder, ICON_NAME);
    EXPECT_EQ(read_bytes(file), "[Desktop Entry]\nIcon=./folder_icon.ico\n");
    EXPECT_EQ(kde_reads(file, "Desktop Entry", "Icon"), "./folder_icon.ico\n");
    EXPECT_TRUE(kde_directory::shows_icon(folder, folder / ICON_NAME));
    // Hidden where the drive keeps Windows attributes: here in user.DOSATTRIB.
    EXPECT_EQ(attributes_of(file), FILE_ATTRIBUTE_HIDDEN);

    kde_directory::remove_icon(folder, ICON_NAME);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"folder_icon.ico"});
    EXPECT_FALSE(kde_directory::shows_icon(folder, folder / ICON_NAME));
}

TEST_F(KdeDirectory, AFoldersOwnFileIsKeptByteForByte) {
    const struct {
        const char* name;
        std::string bytes;
        const char* group; // a key of the folder's own that KDE still reads while ours is in
        const char* key;
        const char* value;
    } rows[] = {
        {"Dolphin's view", "[Dolphin]\nTimestamp=2024,5,1,10,0,0.000\nViewMode=1\n", "Dolphin",
         "ViewMode", "1\n"},
        {"an icon of its own", "[Desktop Entry]\nIcon=folder-music\nIcon[de]=ordner\nName=Música\n",
         "Desktop Entry", "Name", "Música\n"},
        {"CR LF, no last line end", "[Desktop Entry]\r\nIcon=folder-red\r\n[Dolphin]\r\nX=1",
         "Dolphin", "X", "1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_bytes(file, row.bytes);
        fs::permissions(file, fs::perms(0640));

        kde_directory::show_icon(folder, ICON_NAME);
        EXPECT_EQ(kde_reads(file, "Desktop Entry", "Icon"), "./folder_icon.ico\n");
        EXPECT_EQ(kde_reads(file, row.group, row.key), row.value);
        EXPECT_EQ(read_bytes(folder / ".directory.kestrix"), row.bytes);
        // A second apply finds the copy ours and changes nothing.
        const std::string edited = read_bytes(file);
        kde_directory::show_icon(folder, ICON_NAME);
        EXPECT_EQ(read_bytes(file), edited);

        kde_directory::remove_icon(folder, ICON_NAME);
        EXPECT_EQ(read_bytes(file), row.bytes);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{".directory", "folder_icon.ico"}));
    }
}

// Dolphin rewrote the file after the apply: the copy no longer counts, and only our line goes.
TEST_F(KdeDirectory, AFileChangedSinceLosesOnlyOurLine) {
    write_bytes(file, "[Dolphin]\nViewMode=1\n");
    kde_directory::show_icon(folder, ICON_NAME);
    write_bytes(file, "[Desktop Entry]\nIcon=./folder_icon.ico\n[Dolphin]\nViewMode=2\n");

    kde_directory::remove_icon(folder, ICON_NAME);
    EXPECT_EQ(read_bytes(file), "[Desktop Entry]\n[Dolphin]\nViewMode=2\n");
    EXPECT_EQ(kde_reads(file, "Desktop Entry", "Icon"), "\n");
    EXPECT_EQ(read_bytes(folder / ".directory.kestrix"), "[Dolphin]\nViewMode=1\n");
}

TEST_F(KdeDirectory, WhatCannotBeAFileIsRefusedUnchanged) {
    fs::create_directories(file / "inside");
    EXPECT_THROW(kde_directory::show_icon(folder, ICON_NAME), Failure);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_FALSE(fs::exists(folder / ".directory.kestrix"));
    fs::remove_all(file);

    write_bytes(file, "");
    fs::resize_file(file, std::uintmax_t(1) << 30); // sparse: no disk space taken
    try {
        kde_directory::show_icon(folder, ICON_NAME);
        ADD_FAILURE() << "a 1 GiB .directory was taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "'" + file.string() +
                      "' tem mais de 1 MiB: grande demais para ser um .directory.");
    }
    EXPECT_EQ(fs::file_size(file), std::uintmax_t(1) << 30);
}

TEST_F(KdeDirectory, OnlyOurIconCounts) {
    const struct {
        std::string bytes;
        bool ours;
    } rows[] = {
        {"[Desktop Entry]\nIcon=./folder_icon.ico\n", true},
        {"[Desktop Entry]\nIcon=" + (folder / ICON_NAME).string() + "\n", true},
        {"[Desktop Entry]\nIcon=folder_icon.ico\n", false}, // a theme's icon name
        {"[Desktop Entry]\nIcon=./other.ico\n", false},
    };
    temp.write("Fotos/other.ico", "other");
    for (const auto& row : rows) {
        write_bytes(file, row.bytes);
        EXPECT_EQ(kde_directory::shows_icon(folder, folder / ICON_NAME), row.ours) << row.bytes;
    }
}

} // namespace
