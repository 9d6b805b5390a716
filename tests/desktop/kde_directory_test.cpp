// A folder's .directory on a real file system, read back with KDE's own configuration reader
// (kreadconfig5, Debian's libkf5config-bin), as Dolphin reads it; the permissions edits keep,
// saved copies that are not ours, and the folder's path swapped for a link while it is held.

#include "failure.h"
#include "kde_directory.h"
#include "kde_reads.h"
#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

kestrix::platform::FolderHandle opened(const fs::path& folder) {
    std::error_code error;
    kestrix::platform::FolderHandle held = kestrix::platform::open_folder(folder, error);
    EXPECT_TRUE(held.is_open()) << error.message();
    return held;
}

class KdeDirectory : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path folder = temp.path() / "Fotos";
    fs::path file = folder / ".directory";
    fs::path copy = folder / ".directory.kestrix";

    void SetUp() override {
        fs::create_directories(folder);
        temp.write("Fotos/folder_icon.ico", "icon");
    }

    std::optional<std::string> show() {
        return kde_directory::show_icon(opened(folder), ICON_NAME);
    }
    std::optional<std::string> remove() {
        return kde_directory::remove_icon(opened(folder), ICON_NAME);
    }
    bool shows() { return kde_directory::shows_icon(opened(folder), ICON_NAME); }
};

TEST_F(KdeDirectory, AFolderWithoutOneGetsOursAndLosesItOnRestore) {
    EXPECT_EQ(show(), std::nullopt);
    EXPECT_EQ(read_bytes(file), "[Desktop Entry]\nIcon=./folder_icon.ico\n");
    EXPECT_EQ(kde_reads(file, "Desktop Entry", "Icon"), "./folder_icon.ico\n");
    EXPECT_TRUE(shows());
    // Hidden where the drive keeps Windows attributes: here in user.DOSATTRIB.
    EXPECT_EQ(attributes_of(file), FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(remove(), std::nullopt);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"folder_icon.ico"});
    EXPECT_FALSE(shows());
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

        EXPECT_EQ(show(), std::nullopt);
        EXPECT_EQ(kde_reads(file, "Desktop Entry", "Icon"), "./folder_icon.ico\n");
        EXPECT_EQ(kde_reads(file, row.group, row.key), row.value);
        EXPECT_EQ(read_bytes(folder / ".directory.kestrix"), row.bytes);
        // A second apply finds the copy ours and changes nothing.
        const std::string edited = read_bytes(file);
        EXPECT_EQ(show(), std::nullopt);
        EXPECT_EQ(read_bytes(file), edited);

        EXPECT_EQ(remove(), std::nullopt);
        EXPECT_EQ(read_bytes(file), row.bytes);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{".directory", "folder_icon.ico"}));
    }
}

// Dolphin rewrote the file after the apply: the copy no longer counts, so only our line goes, and
// the icon keys it replaced come back from the copy, which then goes too.
TEST_F(KdeDirectory, AFileChangedSinceGetsItsOwnIconBack) {
    const struct {
        const char* name;
        std::string own;
        std::string rewritten; // by Dolphin, after the apply
        std::string restored;
    } rows[] = {
        {"no icon of its own", "[Dolphin]\nViewMode=1\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\n[Dolphin]\nViewMode=2\n",
         "[Desktop Entry]\n[Dolphin]\nViewMode=2\n"},
        {"its own icon, plain and localised",
         "[Desktop Entry]\nIcon=folder-red\nIcon[de]=ordner\nName=Fotos\n",
         "[Desktop Entry]\nIcon=./folder_icon.ico\nName=Fotos\n[Dolphin]\nViewMode=2\n",
         "[Desktop Entry]\nIcon=folder-red\nIcon[de]=ordner\nName=Fotos\n[Dolphin]\nViewMode=2\n"},
        {"CR LF, the icon last without a line end", "[Dolphin]\r\nX=1\r\n[Desktop Entry]\r\nIcon=a",
         "[Dolphin]\r\nX=2\r\n[Desktop Entry]\r\nIcon=./folder_icon.ico\r\nName=b\r\n",
         "[Dolphin]\r\nX=2\r\n[Desktop Entry]\r\nIcon=a\r\nName=b\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_bytes(file, row.own);
        ASSERT_EQ(show(), std::nullopt);
        write_bytes(file, row.rewritten);

        EXPECT_EQ(remove(), std::nullopt);
        EXPECT_EQ(read_bytes(file), row.restored);
        EXPECT_FALSE(fs::exists(copy));
        fs::remove(file);
    }
}

// The owner and group of a file, as the system keeps them.
std::pair<uid_t, gid_t> owner_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0);
    return {status.st_uid, status.st_gid};
}

// Edited copies are written with the permissions of the file they replace, never more open: the
// user's 600 stays 600 while the .directory is ours and after; run as root (from cron, say), they
// keep the user as their owner.
TEST_F(KdeDirectory, EditsKeepTheFilesPermissions) {
    const struct {
        const char* name;
        std::string rewritten; // by Dolphin after the apply, or nothing
    } rows[] = {
        {"our edit", ""},
        {"our line taken out of Dolphin's rewrite",
         "[Desktop Entry]\nIcon=./folder_icon.ico\nX=1\n"},
    };
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            write_bytes(file, "[Desktop Entry]\nName=Fotos\n");
            fs::permissions(file, mode);
            // Another user's file, where this process may give it one.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
            }
            const auto owner = owner_of(file);
            ASSERT_EQ(show(), std::nullopt);
            EXPECT_EQ(fs::status(file).permissions(), mode);
            EXPECT_EQ(owner_of(file), owner);
            if (!row.rewritten.empty()) {
                write_bytes(file, row.rewritten);
            }
            EXPECT_EQ(remove(), std::nullopt);
            EXPECT_EQ(fs::status(file).permissions(), mode);
            EXPECT_EQ(owner_of(file), owner);
            fs::remove(file);
        }
    }
}

// Something planted under the saved copy's name that is no plain file is never opened, replaced
// or removed: it is said, and the Dolphin part goes on where no file of the folder's own needs
// saving and nothing could pass for it (a link could).
TEST_F(KdeDirectory, ASavedCopyThatIsNoPlainFileIsSaidAndLeft) {
    const fs::path elsewhere = temp.path() / "elsewhere";
    write_bytes(elsewhere, "private\n");
    const std::string note = "'" + copy.string() + "' não é um arquivo comum; ficou como está.";
    const struct {
        const char* name;
        void (*plant)(const fs::path& copy, const fs::path& elsewhere);
        bool goes_on; // without a file of the folder's own
    } plants[] = {
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, true},
        {"a FIFO",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         true},
        {"a link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); },
         false},
    };
    const auto refused = [&](const std::string& text) {
        try {
            (void)show();
            ADD_FAILURE() << "the .directory was changed beside the planted copy";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), text);
        }
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.name);
        plant.plant(copy, elsewhere);
        const fs::file_type planted = fs::symlink_status(copy).type();

        if (plant.goes_on) {
            EXPECT_EQ(show(), note);
            EXPECT_TRUE(shows());
            EXPECT_EQ(remove(), note);
        } else {
            refused(note);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

        // The folder's own file cannot be saved aside: it stays as it was.
        write_bytes(file, "[Desktop Entry]\nIcon=folder-red\n");
        refused(note + " O .directory da pasta também.");
        EXPECT_EQ(read_bytes(file), "[Desktop Entry]\nIcon=folder-red\n");
        EXPECT_EQ(fs::symlink_status(copy).type(), planted);
        EXPECT_EQ(read_bytes(elsewhere), "private\n");
        fs::remove(file);
        fs::remove(copy);
    }
}

TEST_F(KdeDirectory, WhatCannotBeAFileIsRefusedUnchanged) {
    fs::create_directories(file / "inside");
    EXPECT_THROW((void)show(), Failure);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_FALSE(fs::exists(folder / ".directory.kestrix"));
    fs::remove_all(file);

    write_bytes(file, "");
    fs::resize_file(file, std::uintmax_t(1) << 30); // sparse: no disk space taken
    try {
        (void)show();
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
        EXPECT_EQ(shows(), row.ours) << row.bytes;
    }
}

} // namespace
