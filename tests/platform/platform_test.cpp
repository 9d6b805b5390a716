#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"
#include "windows_api.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using namespace kestrix;

class PlatformAttributes : public ::testing::Test {
protected:
    // Leaves the hidden flag on the file, so each test of the fixture begins with a set that is
    // not empty.
    void SetUp() override {
        file = temp.write("file.txt", "x");
        (void)set_attributes_of(file, FILE_ATTRIBUTE_HIDDEN);
        // A read that gives nothing and one that gives no flags both become 0 here, and either one
        // skips the test.
        if (!attributes_of(file).value_or(0)) {
            GTEST_SKIP() << "this file system keeps no Windows attributes";
        }
    }

    TempFolder temp;
    // Initialised from temp, so it must stay declared after it: members are built in declaration
    // order.
    const fs::path folder = temp.path();
    fs::path file;
};

// Wine reports every file as archived whatever it was given, so the archive flag is left out.
constexpr std::uint32_t SETTABLE =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The rows run in order on one file, each starting from the set the row before left. Hidden and
// system (0x6) followed by hidden alone must read 0x2; a write that merged flags would still show
// 0x6.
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
        // The mask is 0x7, so archive and system (0x24) compares as 0x4. If the read gives
        // nothing, value() throws and the test fails.
        EXPECT_EQ(attributes_of(file).value() & SETTABLE, row.kept) << row.set;
    }
}

TEST_F(PlatformAttributes, FolderKeepsSystemAndLosesItOnReset) {
    EXPECT_TRUE(keeps_attributes_at(folder));
    (void)set_attributes_of(folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // Only the system flag is checked, so a system that does not report read-only on a folder
    // passes too.
    EXPECT_TRUE(attributes_of(folder).value() & FILE_ATTRIBUTE_SYSTEM);
    (void)set_attributes_of(folder, FILE_ATTRIBUTE_DIRECTORY);
    // The mask also drops the directory flag, which Windows reports for every folder.
    EXPECT_EQ(attributes_of(folder).value() & SETTABLE, 0u);
}

TEST(Platform, MissingPathHasNoAttributesAndRefusalIsSilent) {
    const fs::path missing = fs::temp_directory_path() / "kestrix-no-such-file";
    // A missing path gives no value at all, which differs from 0, the answer for a file without
    // settings.
    EXPECT_EQ(attributes_of(missing), std::nullopt);
    (void)set_attributes_of(missing, FILE_ATTRIBUTE_HIDDEN);
    platform::notify_folder_changed(missing);
    // Neither the attribute write nor the notification may create the path they were given.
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
    // make_error_code puts these values in the generic category, so the same rows hold whatever
    // numbers the system uses for its own errors.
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
    // A Windows access-denied code can compare equal to the generic permission_denied, so a lookup
    // by comparison alone would give it the table's text.
    EXPECT_NE(text, "Permissão negada");
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // back() needs a non-empty string, which the assertion above guarantees by leaving the
    // function otherwise.
    EXPECT_NE(text.back(), ' ');
    // A customer code (bit 29), which the system has no words for.
    const std::error_code without_words(0x2000ABCD, std::system_category());
    EXPECT_NE(text, platform::error_text(without_words));
    // With no output buffer the call only counts the wide characters needed, and the flag makes it
    // return 0 at the first invalid UTF-8 sequence.
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0),
              0)
        << text;
}

TEST(Platform, WindowsCodesKeepTheSystemsOwnText) {
    expect_system_text(ERROR_ACCESS_DENIED);
    expect_system_text(ERROR_FILE_NOT_FOUND);
}

// A folder held open cannot be moved or deleted: what is done in it stays in it.
TEST(Platform, AnOpenFolderStaysWhereItWasOpened) {
    TempFolder temp;
    fs::create_directory(temp.path() / "album");
    std::error_code error;
    // The handle has to live through the move and the removal below, as it is what makes both
    // fail.
    const platform::FolderHandle open = platform::open_folder(temp.path() / "album", error);
    ASSERT_TRUE(open.is_open());
    EXPECT_FALSE(
        ::MoveFileExW((temp.path() / "album").c_str(), (temp.path() / "moved").c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW((temp.path() / "album").c_str()));
    EXPECT_TRUE(fs::is_directory(temp.path() / "album"));
}

TEST(Platform, AFailingCallsLastErrorIsReadInTheSystemsWords) {
    TempFolder temp;
    const HANDLE handle = ::CreateFileW((temp.path() / "missing.txt").c_str(), GENERIC_READ, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(handle, INVALID_HANDLE_VALUE);
    // Kept in a local at once, because later system calls may overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    EXPECT_EQ(code, DWORD{ERROR_FILE_NOT_FOUND});
    expect_system_text(code);
}
#else
// On POSIX the system category's numbers are errno values, so EISDIR must reach the same text as
// the generic is_a_directory.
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

// Each descriptor opened is one fewer left, and none is left at the limit: a batch sizes its
// threads by it.
TEST(Platform, OpenFilesLeftAreTheLimitLessThoseOpen) {
    // A limit a few descriptors above those open, so reaching it is cheap whatever the machine's.
    struct rlimit machine {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &machine), 0);
    const std::optional<std::size_t> unlowered = platform::open_files_left();
    ASSERT_TRUE(unlowered.has_value());
    struct rlimit lowered = machine;
    lowered.rlim_cur = machine.rlim_cur - (*unlowered - std::min<std::size_t>(*unlowered, 64));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::optional<std::size_t> before = platform::open_files_left();
    ASSERT_TRUE(before.has_value());
    std::vector<int> opened;
    for (int i = 0; i < 5; ++i) {
        opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(opened.back(), 0);
    }
    EXPECT_EQ(platform::open_files_left(), *before - 5);
    // Nothing is checked until they are closed again: the sanitizers' checks need descriptors.
    int refusal = 0;
    for (std::size_t i = 5; i <= *before && refusal == 0; ++i) {
        opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        refusal = opened.back() < 0 ? errno : 0;
    }
    const std::optional<std::size_t> at_limit = platform::open_files_left();
    for (const int descriptor : opened) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    EXPECT_EQ(refusal, EMFILE);
    EXPECT_EQ(opened.size(), *before + 1);
    EXPECT_EQ(at_limit, 0U);
    EXPECT_EQ(platform::open_files_left(), before);
    ::setrlimit(RLIMIT_NOFILE, &machine);
    EXPECT_EQ(platform::open_files_left(), unlowered);
}
#endif

TEST_F(PlatformAttributes, NewFileIsWrittenOnceAndReplacesAHiddenSystemFileWhole) {
    std::error_code error;
    const platform::FolderHandle open = platform::open_folder(folder, error);
    ASSERT_TRUE(open.is_open()) << error.message();
    const fs::path staged = "staged.tmp";
    // The length is given because a plain literal would end at the NUL: 3 + 1 + 5 = 9 bytes.
    ASSERT_FALSE(platform::write_new_file(open, staged, std::string("new\0bytes", 9)));
    // The name is taken now, so the second write must fail and leave the first bytes, which are
    // read back after the replacement.
    EXPECT_EQ(platform::write_new_file(open, staged, "again"), std::errc::file_exists);

    ASSERT_FALSE(platform::set_file_attributes(open, file.filename(),
                                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_FALSE(platform::set_file_attributes(open, file.filename(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_FALSE(platform::replace_file(open, staged, file.filename()));

    EXPECT_EQ(read_bytes(file), std::string("new\0bytes", 9));
    EXPECT_FALSE(fs::exists(folder / staged));
    // A new file is ours alone until it takes its name: Windows shows it hidden meanwhile, and the
    // flag travels with it.
#ifdef _WIN32
    EXPECT_EQ(attributes_of(file).value() & SETTABLE, std::uint32_t{FILE_ATTRIBUTE_HIDDEN});
#else
    EXPECT_EQ(attributes_of(file).value() & SETTABLE, 0u);
#endif
    // The first replacement used up the staged name, so repeating it finds no source.
    EXPECT_EQ(platform::replace_file(open, staged, file.filename()),
              std::errc::no_such_file_or_directory);
}

#ifndef _WIN32
// Nothing under a name is followed or opened unless it is what the call is for: a link, a FIFO, a
// folder where a file is wanted, or nothing at all each get their own answer, and the file a link
// leads to is never touched.
TEST_F(PlatformAttributes, NamesAreNeverFollowedNorOpenedUnlessTheyAreWhatIsWanted) {
    std::error_code error;
    const platform::FolderHandle open = platform::open_folder(folder, error);
    ASSERT_TRUE(open.is_open());
    // A second folder, so that a link followed by mistake would reach a file the open handle does
    // not contain.
    const TempFolder outside;
    const fs::path target = outside.write("target.txt", "outside");
    fs::create_symlink(target, folder / "link");
    fs::create_directory_symlink(outside.path(), folder / "folder_link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "inner");

    const struct {
        const char* name;
        bool attributes_set;
        bool reads;
        bool opens;
        bool enters;
    } rows[] = {
        {"link", false, false, false, false},  {"folder_link", false, false, false, false},
        {"fifo", false, false, false, false}, // opened without blocking; user attributes refused
        {"inner", true, false, false, true},   {"missing", false, false, false, false},
        {"file.txt", true, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An error_code is true when it holds an error, so the negation means the flags were set.
        EXPECT_EQ(!platform::set_file_attributes(open, row.name, FILE_ATTRIBUTE_HIDDEN),
                  row.attributes_set);
        EXPECT_EQ(platform::read_file(open, row.name, 100, error).has_value(), row.reads);
        // A name that is not a readable file gives no content and no error; the error is kept for
        // real failures such as the size limit below.
        EXPECT_FALSE(error);
        const platform::OpenedFile opened = platform::open_file(open, row.name, error);
        EXPECT_EQ(opened.descriptor >= 0, row.opens);
        // The caller owns the descriptor and must close it; a negative one means nothing was
        // opened.
        if (opened.descriptor >= 0) {
            ::close(opened.descriptor);
        }
        EXPECT_EQ(platform::open_subfolder(open, row.name, error).is_open(), row.enters);
    }
    // Setting hidden through "link" must not have reached the file it leads to.
    EXPECT_EQ(attributes_of(target).value_or(0) & SETTABLE, 0u);
    EXPECT_EQ(platform::open_subfolder(open, "folder_link", error).is_open(), false);
    // The system may refuse the link either for being a link or for not being a folder, so both
    // codes are accepted.
    EXPECT_TRUE(error == std::errc::too_many_symbolic_link_levels ||
                error == std::errc::not_a_directory)
        << error.message();
    // The file holds one byte, which is over a limit of 0 but within the 100 used in the loop.
    EXPECT_EQ(platform::read_file(open, "file.txt", 0, error), std::nullopt);
    EXPECT_EQ(error, std::errc::file_too_large);
}

// A folder keeps its place in its handle: once open, its path may move or become a link.
TEST(Platform, AnOpenFolderIsTheOneThatWasOpenedWhateverItsPathBecomes) {
    TempFolder temp;
    fs::create_directory(temp.path() / "album");
    std::error_code error;
    const platform::FolderHandle open = platform::open_folder(temp.path() / "album", error);
    ASSERT_TRUE(open.is_open());
    fs::rename(temp.path() / "album", temp.path() / "moved");
    TempFolder victim;
    // The old path now leads to another folder, so a write that resolved the path again would land
    // in victim.
    fs::create_directory_symlink(victim.path(), temp.path() / "album");
    ASSERT_FALSE(platform::write_new_file(open, "new.txt", "here"));
    EXPECT_EQ(read_bytes(temp.path() / "moved/new.txt"), "here");
    EXPECT_TRUE(fs::is_empty(victim.path()));
    // The moved folder is still on its parent's file system, so both handles must name the same
    // mount. The temporary handle lives until the comparison's arguments have been evaluated.
    EXPECT_EQ(platform::mount_of(open),
              platform::mount_of(platform::open_folder(temp.path(), error)));
}
#endif

} // namespace
