// The Linux file managers' part in a folder whose path is swapped for a link to another folder
// (a victim's private one) while the folder is held: every change lands in the held folder, and
// GIO is told only a path that still leads to it.

#include "failure.h"
#include "held_path.h"
#include "kde_directory.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kestrix::Failure;
namespace kde_directory = kestrix::kde_directory;
namespace held_path = kestrix::held_path;

const fs::path ICON_NAME = "folder_icon.ico";

kestrix::platform::FolderHandle opened(const fs::path& folder) {
    std::error_code error;
    kestrix::platform::FolderHandle held = kestrix::platform::open_folder(folder, error);
    EXPECT_TRUE(held.is_open()) << error.message();
    return held;
}

// Every entry of a folder with its bytes (a link's target), its mode and its change time: what a
// write, a rename or a change of permissions would show.
std::map<std::string, std::string> state_of(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        const std::string bytes = entry.is_symlink()        ? fs::read_symlink(entry).string()
                                  : entry.is_regular_file() ? read_bytes(entry.path())
                                                            : "";
        state[entry.path().filename().string()] = bytes + "|" + std::to_string(status.st_mode) +
                                                  "|" + std::to_string(status.st_ctim.tv_sec) +
                                                  "." + std::to_string(status.st_ctim.tv_nsec);
    }
    return state;
}

class HeldFolder : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path album = temp.path() / "Album";
    fs::path moved = temp.path() / "Album.moved";
    fs::path victim = temp.path() / "victim";

    void SetUp() override {
        fs::create_directories(album);
        temp.write("Album/folder_icon.ico", "icon");
        temp.write("Album/.directory", "[Dolphin]\nViewMode=1\n");
        fs::create_directories(victim);
        temp.write("victim/.directory", "[Desktop Entry]\nIcon=folder-red\n");
        temp.write("victim/folder_icon.ico", "the victim's own");
        fs::permissions(victim / ".directory", fs::perms(0600));
    }

    // The album's path now leads to the victim's folder.
    void swap() {
        fs::rename(album, moved);
        fs::create_directory_symlink(victim, album);
    }
};

// Each step of the Linux part, with the swap made just before it: the held folder gets the work,
// the victim's folder is left exactly as it was.
TEST_F(HeldFolder, ALinkSwappedInBeforeAnyStepChangesNothingElsewhere) {
    const struct {
        const char* name;
        bool applied_before_swap; // the restore's case: our icon already in the album
        void (*step)(const kestrix::platform::FolderHandle& folder);
        std::string album_directory; // what the held album's .directory holds after the step
    } rows[] = {
        {"apply", false,
         [](const kestrix::platform::FolderHandle& folder) {
             EXPECT_EQ(kde_directory::show_icon(folder, ICON_NAME), std::nullopt);
         },
         "[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=./folder_icon.ico\n"},
        {"restore", true,
         [](const kestrix::platform::FolderHandle& folder) {
             EXPECT_EQ(kde_directory::remove_icon(folder, ICON_NAME), std::nullopt);
         },
         "[Dolphin]\nViewMode=1\n"},
        {"status", true,
         [](const kestrix::platform::FolderHandle& folder) {
             EXPECT_TRUE(kde_directory::shows_icon(folder, ICON_NAME));
         },
         "[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=./folder_icon.ico\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.applied_before_swap) {
            ASSERT_EQ(kde_directory::show_icon(opened(album), ICON_NAME), std::nullopt);
        }
        const auto victim_before = state_of(victim);
        const kestrix::platform::FolderHandle folder = opened(album);
        swap();

        row.step(folder);
        EXPECT_EQ(state_of(victim), victim_before);
        EXPECT_EQ(read_bytes(moved / ".directory"), row.album_directory);
        // GIO would be told the path that leads to the held folder now, never the link.
        EXPECT_EQ(held_path::path_now(folder), fs::canonical(moved));

        fs::remove(album);
        fs::remove_all(moved);
        SetUp();
    }
}

TEST_F(HeldFolder, NoPathIsToldThatDoesNotLeadToTheHeldFolder) {
    // Reached through a link, the folder's own path is told.
    const fs::path link = temp.path() / "link";
    fs::create_directory_symlink(album, link);
    EXPECT_EQ(held_path::path_now(opened(link)), fs::canonical(album));

    // A folder removed while held has no path.
    fs::create_directory(temp.path() / "gone");
    const kestrix::platform::FolderHandle gone = opened(temp.path() / "gone");
    fs::remove(temp.path() / "gone");
    EXPECT_THROW((void)held_path::path_now(gone), Failure);

    // Deeper than a path may be long: said, never cut short.
    const std::string name(200, 'n');
    std::vector<int> levels{::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0755), 0);
        levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(levels.back(), 0);
    }
    {
        const kestrix::platform::FolderHandle deep(::dup(levels.back()), "deep");
        try {
            (void)held_path::path_now(deep);
            ADD_FAILURE() << "a path longer than the system takes was told";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find("longo demais"), std::string::npos)
                << failure.what();
        }
    }
    // Removed by handles: no path reaches that deep.
    for (std::size_t level = levels.size() - 1; level > 0; --level) {
        ::close(levels[level]);
        ::unlinkat(levels[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(levels.front());
}

} // namespace
