// A full disk, made for the test: a small tmpfs mounted inside the test's own temporary folder.
#include "failure.h"
#include "folder_icon.h"
#include "mounted_drive.h"
#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

// The mask leaves out bits such as FILE_ATTRIBUTE_ARCHIVE, which may change on their own when a
// file is written and would upset the comparisons before and after.
constexpr std::uint32_t SHOWN_FLAGS =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A path without attributes reads as 0 here, so two such readings would compare equal and prove
// nothing; the last two checks of the test rule that case out.
std::uint32_t shown_flags(const fs::path& path) {
    return attributes_of(path).value_or(0) & SHOWN_FLAGS;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        KESTRIX_MOUNTING_OR_SKIP();
        // A fatal failure here keeps the test body from running, so nothing is ever filled but the
        // small mounted disk. The size, 131072, is 32 times the 4096 bytes of one filler.
        ASSERT_TRUE(disk.mount_tmpfs(128 << 10));
        folder = disk.path() / "Fotos";
        fs::create_directory(folder);
    }

    // Fills the disk with files of one page each, then frees the given number of pages.
    void fill_leaving(int free_pages) {
        const std::string page(4096, 'f');
        for (int i = 0;; ++i) {
            const fs::path filler = disk.path() / ("filler" + std::to_string(i));
            try {
                fillers.push_back(write_bytes(filler, page));
            } catch (const std::runtime_error&) {
                // The write that failed may have left an empty or partial file. It never reached
                // the list, so it must be removed here.
                fs::remove(filler);
                break;
            }
        }
        // Needs at least this many fillers on the disk, since back() of an empty vector is
        // undefined.
        for (int i = 0; i < free_pages; ++i) {
            fs::remove(fillers.back());
            fillers.pop_back();
        }
    }

    std::vector<std::string> names_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp;
    TempFolder source;
    // Declared after temp because its mount point lies inside it; members are destroyed in reverse
    // order, so the disk goes before the folder that holds it.
    MountedDrive disk{temp.path() / "disk"};
    fs::path folder;
    std::vector<fs::path> fillers;
};

// With no page free the icon cannot be written; with one, the icon can but desktop.ini cannot,
// and the icon written already must not replace the working one either.
TEST_F(FullDisk, FailedApplyLeavesTheWorkingIconAndDesktopIniAsTheyWere) {
    // 3000 bytes fit in one page of 4096, so a single free page is enough for the icon and leaves
    // none for desktop.ini.
    kestrix::set_folder_icon(folder, source.write("first.ico", std::string(3000, 'a')));
    const std::string icon_before = read_bytes(folder / "folder_icon.ico");
    const std::string ini_before = read_bytes(folder / "desktop.ini");
    const std::uint32_t icon_flags = shown_flags(folder / "folder_icon.ico");
    const std::uint32_t ini_flags = shown_flags(folder / "desktop.ini");
    const auto second = source.write("second.ico", std::string(3000, 'b'));

    for (const int free_pages : {0, 1}) {
        SCOPED_TRACE(free_pages);
        fill_leaving(free_pages);
        try {
            kestrix::set_folder_icon(folder, second);
            ADD_FAILURE() << "an apply on a full disk was reported as success";
        } catch (const kestrix::Failure& error) {
            EXPECT_NE(std::string(error.what()).find("Não há espaço livre no disco"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(read_bytes(folder / "folder_icon.ico"), icon_before);
        EXPECT_EQ(read_bytes(folder / "desktop.ini"), ini_before);
        EXPECT_EQ(shown_flags(folder / "folder_icon.ico"), icon_flags);
        EXPECT_EQ(shown_flags(folder / "desktop.ini"), ini_flags);
        EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"desktop.ini", "folder_icon.ico"}));
        // The fillers must go before the next pass, which counts its free pages from a disk filled
        // anew.
        for (const fs::path& filler : fillers) {
            fs::remove(filler);
        }
        fillers.clear();
    }
    EXPECT_EQ(icon_flags, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(ini_flags, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

} // namespace
