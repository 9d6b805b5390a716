#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace kestrix;

class PlatformAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        file = temp.write("file.txt", "x");
        platform::set_file_attributes(file, FILE_ATTRIBUTE_HIDDEN);
        if (!platform::file_attributes(file).value_or(0)) {
            GTEST_SKIP() << "this file system keeps no Windows attributes";
        }
    }

    TempFolder temp;
    const fs::path folder = temp.path();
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

TEST(Platform, CommonReasonsArePortugueseOnEverySystem) {
    const struct {
        std::errc code;
        const char* text;
    } rows[] = {
        {std::errc::permission_denied, "Permissão negada"},
        {std::errc::no_such_file_or_directory, "Arquivo ou pasta inexistente"},
        {std::errc::is_a_directory, "É uma pasta"},
        {std::errc::not_a_directory, "Não é uma pasta"},
        {std::errc::no_space_on_device, "Não há espaço livre no disco"},
        {std::errc::read_only_file_system, "Sistema de arquivos somente para leitura"},
        {std::errc::filename_too_long, "Nome longo demais"},
        {std::errc::file_exists, "O arquivo já existe"},
        {std::errc::device_or_resource_busy, "Recurso ocupado"},
        {std::errc::io_error, "Erro de entrada e saída"},
        {std::errc::too_many_links, "Links demais"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::error_text(std::make_error_code(row.code)), row.text);
    }
    // A reason outside the table keeps the system's own words.
    const auto rare = std::make_error_code(std::errc::protocol_error);
    EXPECT_EQ(platform::error_text(rare), rare.message());
}

#ifdef _WIN32
TEST(Platform, WindowsCodesKeepTheSystemsOwnText) {
    const std::string text = platform::error_text({5, std::system_category()});
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Permissão negada");
    EXPECT_NE(text.back(), '\n');
}
#else
TEST(Platform, PosixSystemCodesAreReadLikeErrnoValues) {
    EXPECT_EQ(platform::error_text({EISDIR, std::system_category()}), "É uma pasta");
}
#endif

TEST_F(PlatformAttributes, NewFileIsWrittenOnceAndReplacesAHiddenSystemFileWhole) {
    const fs::path staged = folder / "staged.tmp";
    ASSERT_FALSE(platform::write_new_file(staged, std::string("new\0bytes", 9)));
    EXPECT_EQ(platform::write_new_file(staged, "again"), std::errc::file_exists);

    platform::set_file_attributes(file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    platform::set_file_attributes(file, FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(platform::replace_file(staged, file));

    EXPECT_EQ(read_bytes(file), std::string("new\0bytes", 9));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(platform::file_attributes(file).value() & SETTABLE, 0u);
    EXPECT_EQ(platform::replace_file(staged, file), std::errc::no_such_file_or_directory);
}

} // namespace
