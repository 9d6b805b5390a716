// The FAT store without a FAT drive: the kernel here has no vfat, so the ioctl is stood in for.
#include "attribute_stores.h"
#include "platform.h"

#include "temp_folder.h"

#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace kestrix;

// What the stand-in was asked, and the set it holds like a FAT directory entry would.
struct FakeFat {
    int calls = 0;
    unsigned long request = 0;
    std::uint32_t held = 0;
};
FakeFat fake;

int fake_ioctl(int, unsigned long request, std::uint32_t* value) {
    ++fake.calls;
    fake.request = request;
    if (request == FAT_IOCTL_SET_ATTRIBUTES) {
        fake.held = *value;
    } else {
        *value = fake.held;
    }
    return 0;
}

int refusing_ioctl(int, unsigned long, std::uint32_t*) {
    errno = ENOTTY;
    return -1;
}

class FatStore : public ::testing::Test {
protected:
    void SetUp() override {
        fake = {};
        file = temp.write("file.txt", "x");
    }
    TempFolder temp;
    fs::path file;
};

TEST_F(FatStore, SendsOnlyTheBitsAFatEntryHolds) {
    const struct {
        std::uint32_t set;
        std::uint32_t sent;
    } rows[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0x06},
        {FILE_ATTRIBUTE_HIDDEN, 0x02},
        {FILE_ATTRIBUTE_NORMAL, 0x00},
        {FILE_ATTRIBUTE_DIRECTORY, 0x00}, // the kernel keeps the directory bit itself
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | 0x100 /* TEMPORARY */, 0x21},
    };
    for (const auto& row : rows) {
        platform::write_fat_attributes(file, row.set, fake_ioctl);
        EXPECT_EQ(fake.request, FAT_IOCTL_SET_ATTRIBUTES);
        EXPECT_EQ(fake.held, row.sent) << row.set;
    }
}

TEST_F(FatStore, ReadsWhatTheEntryHoldsOfAFolder) {
    fake.held = 0x15; // read-only, system, directory
    EXPECT_EQ(platform::read_fat_attributes(temp.path(), fake_ioctl), 0x15u);
    EXPECT_EQ(fake.request, FAT_IOCTL_GET_ATTRIBUTES);
}

TEST_F(FatStore, ADriveWithoutTheIoctlAnswersNothing) {
    EXPECT_EQ(platform::read_fat_attributes(file, refusing_ioctl), std::nullopt);
    // This machine's own file system has no FAT ioctl: the real store does not answer here.
    EXPECT_EQ(platform::FAT_STORE.read(file), std::nullopt);
}

TEST_F(FatStore, NeverFollowsALinkNorBlocksOnAFifo) {
    const fs::path link = temp.path() / "link";
    fs::create_symlink(file, link);
    platform::write_fat_attributes(link, FILE_ATTRIBUTE_HIDDEN, fake_ioctl);
    EXPECT_EQ(platform::read_fat_attributes(link, fake_ioctl), std::nullopt);
    EXPECT_EQ(fake.calls, 0);

    const fs::path fifo = temp.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::write_fat_attributes(fifo, FILE_ATTRIBUTE_HIDDEN, fake_ioctl);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.held, 0x02u);
}

} // namespace
