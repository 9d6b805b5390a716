#include "platform/platform.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

using namespace kestrix;

class PlatformAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() / ("kestrix-platform-" + std::to_string(random()));
        fs::create_directories(folder);
        file = folder / "file.txt";
        std::ofstream(file).put('x');
        platform::set_file_attributes(file, FILE_ATTRIBUTE_HIDDEN);
        if (!platform::file_attributes(file).value_or(0)) {
            GTEST_SKIP() << "this file system keeps no Windows attributes";
        }
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    fs::path file;
};

// Wine reports every file as archived whatever it was given, so the archive flag is left out.
constexpr std::uint32_t SETTABLE =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

TEST_F(PlatformAttributes, EachValueReplacesTheWholeSet) {
    const struct {
        std::uint32_t set;
        std::uint32_t kept;
    } rows[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_NORMAL, 0},
    };
    for (const auto& row : rows) {
        platform::set_file_attributes(file, row.set);
        EXPECT_EQ(platform::file_attributes(file).value() & SETTABLE, row.kept) << row.set;
    }
}

TEST_F(PlatformAttributes, FolderKeepsSystemAndLosesItOnReset) {
    EXPECT_TRUE(platform::keeps_file_attributes(folder));
    platform::set_file_attributes(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_TRUE(platform::file_attributes(folder).value() & FILE_ATTRIBUTE_SYSTEM);
    platform::set_file_attributes(folder, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(platform::file_attributes(folder).value() & SETTABLE, 0u);
}

TEST(Platform, MissingPathHasNoAttributesAndRefusalIsSilent) {
    const fs::path missing = fs::temp_directory_path() / "kestrix-no-such-file";
    EXPECT_EQ(platform::file_attributes(missing), std::nullopt);
    platform::set_file_attributes(missing, FILE_ATTRIBUTE_HIDDEN);
    platform::notify_folder_changed(missing);
    EXPECT_FALSE(fs::exists(missing));
    // Where the drive cannot be told, the folder code's own checks report the failure.
    EXPECT_TRUE(platform::keeps_file_attributes(missing));
}

TEST(Platform, ErrorTextIsReadable) {
    const std::string text =
        platform::error_text(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

} // namespace
