// Installing and removing on Windows drives as Linux mounts them: real images, real drivers.
#include "failure.h"
#include "folder_icon.h"
#include "path_attributes.h"
#include "platform.h"

#include "mounted_drive.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using namespace kestrix;

// The attribute set as NTFS records it, read the way ntfs-3g offers it to any program.
std::uint32_t ntfs_attributes(const fs::path& path) {
    std::array<unsigned char, 4> bytes{};
    // The call returns the value's length, so anything but 4 is a failure; the test then carries
    // on with the zeros in `bytes`.
    EXPECT_EQ(::lgetxattr(path.c_str(), "system.ntfs_attrib_be", bytes.data(), bytes.size()), 4)
        << path;
    // The first byte is the highest: hidden plus system arrives as 00 00 00 06 and becomes 0x6.
    // Widening before the shift keeps the top byte out of a signed int's sign bit.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// ntfs-3g would keep a user.DOSATTRIB as a stream of that name, which Windows never reads.
bool has_dos_attrib(const fs::path& path) {
    // A size of 0 asks only whether the attribute is there. ENODATA alone counts as absent, so a
    // call that fails for another reason, such as a missing path, cannot pass for a clean result.
    return ::lgetxattr(path.c_str(), "user.DOSATTRIB", nullptr, 0) >= 0 || errno != ENODATA;
}

// Empty when the attribute is missing or cannot be read, which includes a value longer than the
// 32-byte buffer.
std::string dos_attrib(const fs::path& path) {
    std::array<char, 32> text{};
    const ssize_t length = ::lgetxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size());
    return length < 0 ? std::string() : std::string(text.data(), static_cast<std::size_t>(length));
}

// The length is given because the first byte is a null: without it the string would end there and
// be empty.
const std::string ICON_BYTES{"\0\0\1\0\0\0", 6};

TEST(WindowsDrives, NtfsThroughNtfs3gRecordsTheAttributesAndRestoreTakesThemAway) {
    KESTRIX_MOUNTING_OR_SKIP();
    TempFolder temp;
    const fs::path icon_source = temp.write("picture.ico", ICON_BYTES);
    // Declared after `temp`, so destroyed before it: the drive is unmounted before the folder
    // holding its mount point and image is removed.
    MountedDrive drive(temp.path() / "drive");
    ASSERT_TRUE(drive.mount_ntfs_3g(8 << 20));
    const fs::path folder = drive.path() / "Fotos";
    fs::create_directory(folder);
    const fs::path desktop_ini = folder / "desktop.ini";
    const fs::path icon = folder / "folder_icon.ico";
    EXPECT_TRUE(keeps_attributes_at(folder));

    // The second round meets a folder and files that already carry the attributes of the first,
    // and has to end in the same state.
    for (int apply = 1; apply <= 2; ++apply) {
        SCOPED_TRACE(apply);
        EXPECT_EQ(set_folder_icon(folder, icon_source).folder_name, "Fotos");
        EXPECT_EQ(ntfs_attributes(folder),
                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(ntfs_attributes(desktop_ini), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        EXPECT_EQ(ntfs_attributes(icon), FILE_ATTRIBUTE_HIDDEN);
        // The platform layer's answer is held against the raw attribute, so an empty optional
        // fails here too.
        EXPECT_EQ(attributes_of(folder), ntfs_attributes(folder));
        EXPECT_EQ(read_bytes(icon), ICON_BYTES);
    }

    EXPECT_EQ(reset_folder_icon(folder).folder_name, "Fotos");
    EXPECT_FALSE(fs::exists(desktop_ini));
    EXPECT_FALSE(fs::exists(icon));
    // Equality, not a bit test: read-only and system must both be gone, leaving the directory bit
    // alone.
    EXPECT_EQ(ntfs_attributes(folder), FILE_ATTRIBUTE_DIRECTORY);
    for (const fs::path& path : {folder, drive.path()}) {
        EXPECT_FALSE(has_dos_attrib(path)) << path;
    }
    // A default-constructed iterator is the end, so equality means an empty folder; this also
    // catches leftovers under names not checked above.
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(WindowsDrives, ExfatThroughFuseIsRefusedUntouchedAndStillRestores) {
    KESTRIX_MOUNTING_OR_SKIP();
    TempFolder temp;
    const fs::path icon_source = temp.write("picture.ico", ICON_BYTES);
    MountedDrive drive(temp.path() / "drive");
    ASSERT_TRUE(drive.mount_exfat_fuse(8 << 20));
    const fs::path folder = drive.path() / "Fotos";
    fs::create_directory(folder);
    EXPECT_FALSE(keeps_attributes_at(folder));

    // An exception of another type escapes the handler and fails the test; returning normally
    // reaches ADD_FAILURE, which records the failure and lets the later checks run.
    try {
        set_folder_icon(folder, icon_source);
        ADD_FAILURE() << "an exFAT drive through FUSE was not refused";
    } catch (const Failure& error) {
        EXPECT_EQ(std::string(error.what()),
                  "A unidade de '" + folder.string() +
                      "' não guarda os atributos do Windows de que um ícone de pasta precisa.");
    }
    // The refusal has to come before anything is left in the folder.
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());

    // Files that another system left behind are removed as anywhere else.
    write_bytes(folder / "desktop.ini", "[.ShellClassInfo]\r\n");
    write_bytes(folder / "folder_icon.ico", ICON_BYTES);
    EXPECT_EQ(reset_folder_icon(folder).folder_name, "Fotos");
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

// A desktop.ini planted as a link to a file outside the folder, on this machine's own disk.
TEST(WindowsDrives, ALinkAsDesktopIniLeavesTheFileItPointsToAlone) {
    TempFolder temp;
    const fs::path icon_source = temp.write("picture.ico", ICON_BYTES);
    const fs::path outside = temp.write("outside.ini", "mine");
    const fs::path folder = temp.path() / "Fotos";
    fs::create_directory(folder);
    // The marker is hidden plus system, 2 + 4, stored as three characters without a terminator.
    // Later checks compare against it, so a file system that refuses it leaves nothing to test.
    if (::lsetxattr(outside.c_str(), "user.DOSATTRIB", "0x6", 3, 0) != 0) {
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    }
    const fs::path link = folder / "desktop.ini";

    fs::create_symlink(outside, link);
    reset_folder_icon(folder);
    // symlink_status looks at the link itself; a plain exists would follow it and report on the
    // outside file instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(read_bytes(outside), "mine");
    EXPECT_EQ(dos_attrib(outside), "0x6");

    // Creating a link throws if the name is taken, so this relies on the reset having removed the
    // first one.
    fs::create_symlink(outside, link);
    set_folder_icon(folder, icon_source);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read_bytes(outside), "mine");
    EXPECT_EQ(dos_attrib(outside), "0x6");

    // The layer itself, asked about the link, reaches no further than the link.
    fs::remove(link);
    fs::create_symlink(outside, link);
    // Neither value contains the hidden or system bit of the marker. The call's own result is
    // ignored, since only its effect on the outside file matters here.
    for (const std::uint32_t attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        (void)set_attributes_of(link, attributes);
        EXPECT_EQ(dos_attrib(outside), "0x6") << attributes;
    }
}

} // namespace
