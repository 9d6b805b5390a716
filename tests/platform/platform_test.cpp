#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
// After platform.h: <windows.h> turns the FILE_ATTRIBUTE_* names into macros of the same values.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace kestrix;

class PlatformAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        file = temp.write("file.txt", "x");
        (void)set_attributes_of(file, FILE_ATTRIBUTE_HIDDEN);
        if (!attributes_of(file).value_or(0)) {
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
        (void)set_attributes_of(file, row.set);
        EXPECT_EQ(attributes_of(file).value() & SETTABLE, row.kept) << row.set;
    }
}

TEST_F(PlatformAttributes, FolderKeepsSystemAndLosesItOnReset) {
    EXPECT_TRUE(keeps_attributes_at(folder));
    (void)set_attributes_of(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_TRUE(attributes_of(folder).value() & FILE_ATTRIBUTE_SYSTEM);
    (void)set_attributes_of(folder, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attributes_of(folder).value() & SETTABLE, 0u);
}

TEST(Platform, MissingPathHasNoAttributesAndRefusalIsSilent) {
    const fs::path missing = fs::temp_directory_path() / "kestrix-no-such-file";
    EXPECT_EQ(attributes_of(missing), std::nullopt);
    (void)set_attributes_of(missing, FILE_ATTRIBUTE_HIDDEN);
    platform::notify_folder_changed(missing);
    EXPECT_FALSE(fs::exists(missing));
    // Where the drive cannot be told, the folder code's own checks report the failure.
    EXPECT_TRUE(keeps_attributes_at(missing));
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
// FormatMessageW's words for a Windows code: one line of valid UTF-8, not the generic text a code
// without words gets.
void expect_system_text(DWORD code) {
    SCOPED_TRACE(code);
    const std::string text = platform::error_text({static_cast<int>(code), std::system_category()});
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text, "Permissão negada");
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
    // A customer code (bit 29), which the system has no words for.
    const std::error_code without_words(0x2000ABCD, std::system_category());
    EXPECT_NE(text, platform::error_text(without_words));
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0),
              0)
        << text;
}

TEST(Platform, WindowsCodesKeepTheSystemsOwnText) {
    expect_system_text(ERROR_ACCESS_DENIED);
    expect_system_text(ERROR_FILE_NOT_FOUND);
}

TEST(Platform, AFailingCallsLastErrorIsReadInTheSystemsWords) {
    TempFolder temp;
    const HANDLE handle = ::CreateFileW((temp.path() / "missing.txt").c_str(), GENERIC_READ, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(handle, INVALID_HANDLE_VALUE);
    const DWORD code = ::GetLastError();
    EXPECT_EQ(code, DWORD{ERROR_FILE_NOT_FOUND});
    expect_system_text(code);
}
#else
TEST(Platform, PosixSystemCodesAreReadLikeErrnoValues) {
    EXPECT_EQ(platform::error_text({EISDIR, std::system_category()}), "É uma pasta");
}

TEST(Platform, PosixArgumentsAreTheirBytesUnchanged) {
    char program[] = "kestrix-cli";
    char verb[] = "apply";
    char latin1[] = "M\xfasica"; // "Música" in Latin-1: not UTF-8
    char* argv[] = {program, verb, latin1, nullptr};
    EXPECT_EQ(platform::command_line_arguments(3, argv),
              (std::vector<std::filesystem::path>{"apply", "M\xfasica"}));
    EXPECT_EQ(platform::command_line_arguments(1, argv), std::vector<std::filesystem::path>{});
}
#endif

TEST_F(PlatformAttributes, NewFileIsWrittenOnceAndReplacesAHiddenSystemFileWhole) {
    std::error_code error;
    const platform::FolderHandle open = platform::open_folder(folder, error);
    ASSERT_TRUE(open.is_open()) << error.message();
    const fs::path staged = "staged.tmp";
    ASSERT_FALSE(platform::write_new_file(open, staged, std::string("new\0bytes", 9)));
    EXPECT_EQ(platform::write_new_file(open, staged, "again"), std::errc::file_exists);

    ASSERT_FALSE(platform::set_file_attributes(open, file.filename(),
                                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_FALSE(platform::set_file_attributes(open, file.filename(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_FALSE(platform::replace_file(open, staged, file.filename()));

    EXPECT_EQ(read_bytes(file), std::string("new\0bytes", 9));
    EXPECT_FALSE(fs::exists(folder / staged));
    EXPECT_EQ(attributes_of(file).value() & SETTABLE, 0u);
    EXPECT_EQ(platform::replace_file(open, staged, file.filename()),
              std::errc::no_such_file_or_directory);
}

} // namespace
