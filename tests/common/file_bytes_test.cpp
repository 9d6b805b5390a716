/*
 * Checks reading a whole file into a string under a size limit. Content no longer than the limit
 * comes back byte for byte; otherwise there is no string and the error code says why. An empty
 * file is a success with an empty string, kept apart from a missing one.
 */
#include "file_bytes.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrix::file_bytes;

TEST(FileBytes, ReadsEveryByteUpToTheLimit) {
    const TempFolder folder;
    // Longer than one read's buffer, with bytes a text mode would change.
    std::string content(200'000, 'x');
    // The explicit length keeps the NUL; five bytes replace five, so the size stays 200,000.
    content.replace(70'000, 5, std::string("\r\n\0\x1a\xff", 5));
    const auto file = folder.write(std::filesystem::path(u8"ícone.ico"), content);

    struct Row {
        std::uintmax_t limit;
        bool read;
    };
    // The limit is inclusive: 200,000 passes and 199,999 fails.
    for (const Row row : {Row{content.size() + 1, true}, Row{content.size(), true},
                          Row{content.size() - 1, false}, Row{0, false}}) {
        std::error_code error;
        const std::optional<std::string> bytes = file_bytes(file, error, row.limit);
        EXPECT_EQ(bytes.has_value(), row.read) << row.limit;
        if (row.read) {
            EXPECT_EQ(*bytes, content);
            EXPECT_FALSE(error);
        } else {
            EXPECT_EQ(error, std::errc::file_too_large) << row.limit;
        }
    }
}

TEST(FileBytes, AnEmptyFileIsNoFailure) {
    const TempFolder folder;
    std::error_code error;
    EXPECT_EQ(file_bytes(folder.write("vazio", ""), error), std::string());
    EXPECT_FALSE(error);
}

TEST(FileBytes, AMissingFileGivesTheReason) {
    const TempFolder folder;
    // Starts with another error, so the call must set its own.
    std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_FALSE(file_bytes(folder.path() / "sumiu.ico", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

} // namespace
