// The FAT store without a FAT drive: the kernel here has no vfat, so the ioctl is stood in for.
#include "attribute_stores.h"
#include "platform.h"

#include "temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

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
        file = ::open(temp.write("file.txt", "x").c_str(), O_RDONLY | O_CLOEXEC);
        folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        ASSERT_GE(folder, 0);
    }
    void TearDown() override {
        ::close(file);
        ::close(folder);
    }
    TempFolder temp;
    int file = -1;
    int folder = -1;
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
        EXPECT_FALSE(platform::write_fat_attributes(file, row.set, fake_ioctl));
        EXPECT_EQ(fake.request, FAT_IOCTL_SET_ATTRIBUTES);
        EXPECT_EQ(fake.held, row.sent) << row.set;
    }
}

TEST_F(FatStore, ReadsWhatTheEntryHoldsOfAFolder) {
    fake.held = 0x15; // read-only, system, directory
    EXPECT_EQ(platform::read_fat_attributes(folder, fake_ioctl), 0x15u);
    EXPECT_EQ(fake.request, FAT_IOCTL_GET_ATTRIBUTES);
}

TEST_F(FatStore, ADriveWithoutTheIoctlAnswersNothing) {
    EXPECT_EQ(platform::read_fat_attributes(file, refusing_ioctl), std::nullopt);
    EXPECT_EQ(platform::write_fat_attributes(file, FILE_ATTRIBUTE_HIDDEN, refusing_ioctl),
              std::error_code(ENOTTY, std::generic_category()));
    // This machine's own file system has no FAT ioctl: the real store does not answer here.
    EXPECT_EQ(platform::FAT_STORE.read(file), std::nullopt);
}

} // namespace
