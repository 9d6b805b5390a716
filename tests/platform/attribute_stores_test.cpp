// Which store keeps Windows attributes on which file system, and the store Samba and Wine read,
// on a file of the temporary folder, whose user attributes stand in for any such disk.
#include "attribute_stores.h"
#include "platform.h"

#include "temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

using namespace kestrix;
using namespace kestrix::file_attributes;
using platform::AttributeStore;

constexpr std::uint32_t NTFS3_MAGIC = 0x7366746e; // the kernel's ntfs3 driver: "ntfs"

class AttributeStores : public ::testing::Test {
protected:
    void SetUp() override {
        _file = ::open(_temp.write("file.txt", "x").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(_file, 0);
        if (::fsetxattr(_file, "user.kestrix-test", "", 0, 0) != 0) {
            GTEST_SKIP() << "the temporary folder keeps no user attributes";
        }
        ::fremovexattr(_file, "user.kestrix-test");
    }
    void TearDown() override { ::close(_file); }

    // The attribute's bytes; nothing when the file has none.
    std::optional<std::string> raw(const char* name) const {
        std::array<char, 64> bytes{};
        const ssize_t length = ::fgetxattr(_file, name, bytes.data(), bytes.size());
        if (length < 0) {
            EXPECT_EQ(errno, ENODATA) << name;
            return std::nullopt;
        }
        return std::string(bytes.data(), static_cast<std::size_t>(length));
    }
    void set_raw(const char* name, std::string_view bytes) const {
        ASSERT_EQ(::fsetxattr(_file, name, bytes.data(), bytes.size(), 0), 0) << name;
    }

    TempFolder _temp;
    int _file = -1;
};

// A type with rows gets the first store that answers, or none; any other type gets the last row.
// Here only the stores kept in user attributes can answer: Samba's always, the SMB client's once
// the file carries its word.
TEST_F(AttributeStores, EachFileSystemGetsItsStore) {
    const AttributeStore* const dos = &platform::DOS_ATTRIB_STORE;
    const AttributeStore* const cifs = &platform::CIFS_STORE;
    const struct {
        const char* name;
        std::uint32_t type;
        const AttributeStore* store;
        const AttributeStore* store_with_cifs_word;
    } rows[] = {
        {"ext4", EXT4_SUPER_MAGIC, dos, dos},
        {"btrfs", BTRFS_SUPER_MAGIC, dos, dos},
        {"xfs", XFS_SUPER_MAGIC, dos, dos},
        {"tmpfs", TMPFS_MAGIC, dos, dos},
        {"a type the table does not name", 0x12345678, dos, dos},
        {"FUSE, not ntfs-3g", FUSE_SUPER_MAGIC, dos, dos},
        {"NTFS through ntfs3", NTFS3_MAGIC, nullptr, nullptr},
        {"FAT", MSDOS_SUPER_MAGIC, nullptr, nullptr},
        {"exFAT", EXFAT_SUPER_MAGIC, nullptr, nullptr},
        {"SMB 1 through cifs", CIFS_SUPER_MAGIC, nullptr, cifs},
        {"SMB 2 and 3 through cifs", SMB2_SUPER_MAGIC, nullptr, cifs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ::fremovexattr(_file, "user.cifs.dosattrib");
        EXPECT_EQ(platform::store_for(row.type, _file), row.store);
        set_raw("user.cifs.dosattrib", std::string_view("\x20\0\0\0", 4));
        EXPECT_EQ(platform::store_for(row.type, _file), row.store_with_cifs_word);
    }
}

// What Wine writes, "0x" and lower-case hexadecimal without a NUL, and only the settings: the kind
// flags are not stored, and a set without settings removes the attribute.
TEST_F(AttributeStores, SambaAttributeIsWrittenAsWineWritesIt) {
    const struct {
        std::uint32_t written;
        std::optional<std::string> stored;
    } rows[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "0x6"},
        {FILE_ATTRIBUTE_READONLY, "0x1"},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY, "0x22"},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | 0x2000,
         "0x2007"},
        {FILE_ATTRIBUTE_NORMAL, std::nullopt},
        {FILE_ATTRIBUTE_DIRECTORY, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        set_raw("user.DOSATTRIB", "0x4");
        EXPECT_FALSE(platform::DOS_ATTRIB_STORE.write(_file, row.written));
        EXPECT_EQ(raw("user.DOSATTRIB"), row.stored);
        EXPECT_EQ(platform::DOS_ATTRIB_STORE.read(_file),
                  row.written & ~(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY));
    }
    // Removing what is not there is no failure.
    EXPECT_FALSE(platform::DOS_ATTRIB_STORE.write(_file, FILE_ATTRIBUTE_NORMAL));
}

// What Samba writes: the same text, then a NUL and its binary record (here version 5: flags,
// attributes and a creation time); and what neither writes reads as no settings at all.
TEST_F(AttributeStores, SambaAttributeIsReadAsSambaAndWineWriteIt) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        std::string_view stored;
        std::uint32_t read;
    } rows[] = {
        {"Wine", "0x26"sv, 0x26},
        {"upper-case X", "0X6"sv, 0x6},
        {"Samba's record",
         "0x26\0"
         "\x05\0"
         "\x11\0\0\0"
         "\x26\0\0\0"
         "\x00\x80\x3e\xd5\xde\xb1\x9d\x01"sv,
         0x26},
        {"no 0x", "26"sv, 0},
        {"0x alone", "0x"sv, 0},
        {"not hexadecimal", "0xzz"sv, 0},
        {"empty", ""sv, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        set_raw("user.DOSATTRIB", row.stored);
        EXPECT_EQ(platform::DOS_ATTRIB_STORE.read(_file), row.read);
    }
    ASSERT_EQ(::fremovexattr(_file, "user.DOSATTRIB"), 0);
    EXPECT_EQ(platform::DOS_ATTRIB_STORE.read(_file), 0u) << "a file without the attribute";
}

} // namespace
