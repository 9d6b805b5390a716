// A folder's own desktop.ini through apply, a second apply and restore, on a real file system:
// edited as Windows reads it, under its own name, and given back whole only from a saved copy
// that is provably ours.
#include "failure.h"
#include "folder_checks.h"
#include "folder_icon.h"
#include "path_attributes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using kestrix::Failure;
using Names = std::vector<std::string>;

// What desktop.ini holds when nothing of the user's is merged into it: the text expected where a
// symbolic link stood, and the text that marks a folder as ours even without a saved copy.
const std::string OURS = "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"
                         "[ViewState]\r\nMode=\r\nVid=\r\nFolderType=Generic\r\n";

// The same text as UTF-16 big-endian: each pair of bytes of the little-endian file swapped.
std::string big_endian(std::string little_endian) {
    // Testing i + 1 leaves the last byte of an odd length where it is, and an empty string is
    // never indexed. For "ABCDE" the result is "BADCE".
    for (std::size_t i = 0; i + 1 < little_endian.size(); i += 2) {
        std::swap(little_endian[i], little_endian[i + 1]);
    }
    return little_endian;
}

#ifdef _WIN32
// A value as Windows' own profile functions read it from the file; empty when there is none.
std::wstring profile_string(const fs::path& file, const wchar_t* section, const wchar_t* key) {
    std::array<wchar_t, 512> value{};
    // The empty default makes a missing key come back as length 0. The length leaves out the
    // terminator, and a value longer than 511 characters would be cut there. The full path
    // matters: Windows looks for a bare file name in its own directory.
    const DWORD length = ::GetPrivateProfileStringW(section, key, L"", value.data(),
                                                    static_cast<DWORD>(value.size()), file.c_str());
    return std::wstring(value.data(), length);
}
#endif

// The icon comes from a folder apart from the target, so x.ico does not turn up in the target's
// lists of names. Each call of icon() writes the same x.ico again, so its bytes must be wanted
// before the next call.
class OwnDesktopIni : public ::testing::Test {
protected:
    fs::path icon(const std::string& bytes = "icon") const { return source.write("x.ico", bytes); }
    TempFolder source;
};

// Each row goes through four steps in a fresh folder: apply, apply again, restore from the saved
// copy, then apply and restore with the copy deleted. The first restore must give back the bytes
// exactly; the last can do no more than take our keys out of the edited file.
TEST_F(OwnDesktopIni, RealShapedFilesAreEditedInPlaceAndComeBack) {
    const struct {
        const char* what;
        std::string name;
        std::string own;
        // IconResource goes straight after the section's header, ahead of keys such as
        // LocalizedResourceName. It stands in for the icon keys already there: IconFile=a.ico with
        // IconIndex=2 becomes the single line IconResource=folder_icon.ico,0. Encoding, line
        // endings and the other lines stay as they were.
        std::string edited;
        // After a restore that finds no saved copy; nothing when the file goes.
        std::optional<std::string> without_copy;
        // A value of the file's own that Windows reads the same before and after; no section
        // where the value is in the system's code page.
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } rows[] = {
        {"UTF-8 with a byte-order mark, as PowerShell 5 writes it", "desktop.ini",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\nIconResource=C:\\Windows\\System32\\imageres.dll,-184"
         "\r\n[ViewState]\r\nMode=\r\nVid=\r\nFolderType=Downloads\r\n",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n[ViewState]\r\nMode="
         "\r\nVid=\r\nFolderType=Downloads\r\n",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\n[ViewState]\r\nMode=\r\nVid=\r\nFolderType="
         "Downloads\r\n",
         L"ViewState", L"FolderType", L"Downloads"},
        {"UTF-16 big-endian", "desktop.ini",
         big_endian(utf16_file(u"[.ShellClassInfo]\r\nLocalizedResourceName=Músicas\r\n")),
         big_endian(utf16_file(u"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"
                               u"LocalizedResourceName=Músicas\r\n")),
         big_endian(utf16_file(u"[.ShellClassInfo]\r\nLocalizedResourceName=Músicas\r\n")),
         L".ShellClassInfo", L"LocalizedResourceName", L"Músicas"},
        // The section is added at the end, before the dangling byte; a restore without the copy
        // takes the added header away again.
        {"UTF-16 little-endian of an odd length", "desktop.ini",
         utf16_file(u"[ViewState]\r\nMode=4\r\n") + "\n",
         utf16_file(u"[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0"
                    u"\r\n") +
             "\n",
         utf16_file(u"[ViewState]\r\nMode=4\r\n") + "\n", L"ViewState", L"Mode", L"4"},
        {"UTF-16 little-endian of an odd length, with an icon of its own", "desktop.ini",
         utf16_file(u"[.ShellClassInfo]\r\nIconResource=%SystemRoot%\\system32\\imageres.dll,-3"
                    u"\r\nInfoTip=Meu\r\n") +
             "\n",
         utf16_file(u"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=Meu\r\n") +
             "\n",
         utf16_file(u"[.ShellClassInfo]\r\nInfoTip=Meu\r\n") + "\n", L".ShellClassInfo", L"InfoTip",
         L"Meu"},
        // Windows reads the first section alone; the second keeps what it holds.
        {"[.ShellClassInfo] written twice, an icon of its own in the first", "desktop.ini",
         "[.ShellClassInfo]\r\nIconFile=a.ico\r\nIconIndex=2\r\n[ViewState]\r\nMode=4\r\n"
         "[.ShellClassInfo]\r\nInfoTip=depois\r\nIconFile=b.ico\r\n",
         "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n[ViewState]\r\nMode=4\r\n"
         "[.ShellClassInfo]\r\nInfoTip=depois\r\nIconFile=b.ico\r\n",
         "[.ShellClassInfo]\r\n[ViewState]\r\nMode=4\r\n[.ShellClassInfo]\r\nInfoTip=depois\r\n"
         "IconFile=b.ico\r\n",
         L"ViewState", L"Mode", L"4"},
        {"lines ended by a lone CR, as old Mac editors write them", "desktop.ini",
         "[.ShellClassInfo]\rIconResource=C:\\a.dll,-5\rInfoTip=Fotos\r",
         "[.ShellClassInfo]\rIconResource=folder_icon.ico,0\rInfoTip=Fotos\r",
         "[.ShellClassInfo]\rInfoTip=Fotos\r", L".ShellClassInfo", L"InfoTip", L"Fotos"},
        {"Desktop.ini, as a copy of a Windows folder on ext4 keeps it", "Desktop.ini",
         "[.ShellClassInfo]\r\nIconFile=%SystemRoot%\\system32\\SHELL32.dll\r\nIconIndex=-235\r\n"
         "InfoTip=Fotos\r\n",
         "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=Fotos\r\n",
         "[.ShellClassInfo]\r\nInfoTip=Fotos\r\n", L".ShellClassInfo", L"InfoTip", L"Fotos"},
        {"8-bit in cp949, as Windows Media Player writes it", "DESKTOP.INI",
         "[.ShellClassInfo]\r\nIconResource=C:\\Program Files\\Windows Media Player\\wmplayer.exe,"
         "-3\r\nInfoTip=\xC0\xBD\xBE\xC7\r\n",
         "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=\xC0\xBD\xBE\xC7\r\n",
         "[.ShellClassInfo]\r\nInfoTip=\xC0\xBD\xBE\xC7\r\n", nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder target;
        const fs::path own = target.write(row.name, row.own);
        // The comparison depends on order, so the names are listed in byte order, where
        // DESKTOP.INI also comes before folder_icon.ico. The suffix tells which flags the saved
        // copy gained: these files start with neither hidden nor system, so it is -hs.
        const Names applied{row.name, row.name + ".kestrix-hs", "folder_icon.ico"};

        kestrix::set_folder_icon(target.path(), icon("first"));
        EXPECT_EQ(names_in(target.path()), applied);
        EXPECT_EQ(read_bytes(own), row.edited);
        EXPECT_EQ(read_bytes(target.path() / (row.name + ".kestrix-hs")), row.own);
        EXPECT_TRUE(kestrix::carries_our_icon(target.path()));
#ifdef _WIN32
        EXPECT_EQ(profile_string(own, L".ShellClassInfo", L"IconResource"), L"folder_icon.ico,0");
        if (row.section) {
            EXPECT_EQ(profile_string(own, row.section, row.key), row.value);
        }
#endif

        // A second apply must see that desktop.ini is already our edit. If it saved that edit over
        // the first copy, the restore below would give back row.edited instead of row.own.
        kestrix::set_folder_icon(target.path(), icon("second"));
        EXPECT_EQ(names_in(target.path()), applied);
        EXPECT_EQ(read_bytes(own), row.edited);
        EXPECT_EQ(read_bytes(target.path() / "folder_icon.ico"), "second");

        // The saved copy goes back under the file's own spelling, and both the copy and the icon
        // leave the folder.
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(names_in(target.path()), Names{row.name});
        EXPECT_EQ(read_bytes(own), row.own);

        // With the copy gone, the icon the file once named cannot be recovered. In the first row
        // the imageres.dll,-184 line was replaced by the apply, so the restore ends with no
        // IconResource line at all, while FolderType=Downloads remains.
        kestrix::set_folder_icon(target.path(), icon());
        fs::remove(target.path() / (row.name + ".kestrix-hs"));
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(names_in(target.path()), row.without_copy ? Names{row.name} : Names{});
        EXPECT_EQ(read_bytes(own), row.without_copy.value_or(""));
#ifdef _WIN32
        EXPECT_EQ(profile_string(own, L".ShellClassInfo", L"IconResource"), L"");
        if (row.section) {
            EXPECT_EQ(profile_string(own, row.section, row.key), row.value);
        }
#endif
    }
}

// Apply, restore and the plain reading of the icon must each refuse the file with the same
// message, before anything in the folder changes.
TEST_F(OwnDesktopIni, LargerThanAnyRealOneIsLeftAloneWithAClearText) {
    TempFolder target;
    const fs::path huge = target.write("desktop.ini", "[.ShellClassInfo]\r\n");
    // A size of 1 << 30 is 1 GiB, 1024 times the 1 MiB named in the message. The file still begins
    // with a valid section, so its size is what gets it refused.
    fs::resize_file(huge, std::uintmax_t(1) << 30); // sparse: no disk space taken
    // Appended piece by piece: GCC 12 at -O2 warns falsely on "'" + text + "...".
    std::string text = "'";
    text += kestrix::utf8_text(huge);
    text += "' tem mais de 1 MiB: grande demais para ser um desktop.ini.";
    for (const auto& operation : {
             std::function<void()>([&] { kestrix::set_folder_icon(target.path(), icon()); }),
             std::function<void()>([&] { kestrix::reset_folder_icon(target.path()); }),
             std::function<void()>([&] { (void)kestrix::desktop_ini_icon(target.path()); }),
         }) {
        try {
            operation();
            // Reached when the operation returns without throwing. The failure is recorded and the
            // loop goes on, so the remaining operations are still tried.
            ADD_FAILURE() << "a 1 GiB desktop.ini was taken in";
        } catch (const Failure& error) {
            EXPECT_EQ(error.what(), text);
        }
    }
    // No icon, saved copy or other leftover may remain from the refused calls, and the file keeps
    // its full size.
    EXPECT_EQ(names_in(target.path()), Names{"desktop.ini"});
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t(1) << 30);
    // This question answers false for the oversized file, where the three operations above throw.
    EXPECT_FALSE(kestrix::carries_our_icon(target.path()));
}

// Another program (or Windows' own "Restaurar padrões") took our icon away and edited the file
// after an apply; our saved copy of the earlier file was left behind.
struct StaleFolder {
    TempFolder folder;
    const std::string before =
        "[.ShellClassInfo]\r\nIconResource=C:\\a.dll,-5\r\nInfoTip=antes\r\n";
    const std::string later = "[.ShellClassInfo]\r\nInfoTip=depois\r\n";

    // The order builds the state: the apply saves `before` as the copy, then the icon goes and
    // `later` is written over our edit. What is left is desktop.ini with `later`, a copy with
    // `before`, and no folder_icon.ico.
    explicit StaleFolder(const fs::path& icon) {
        folder.write("desktop.ini", before);
        kestrix::set_folder_icon(folder.path(), icon);
        fs::remove(folder.path() / "folder_icon.ico");
        folder.write("desktop.ini", later);
    }
    // The suffix is -hs because the first file had neither flag when it was saved.
    fs::path copy() const { return folder.path() / "desktop.ini.kestrix-hs"; }
};

// A saved copy may go back only while the folder is still in the state our apply left. Here the
// user's newer InfoTip=depois would be lost if InfoTip=antes came back over it.
TEST_F(OwnDesktopIni, StaleCopyNeverComesBackOverTheUsersLaterFile) {
    {
        SCOPED_TRACE("restore: the copy is left, the later file keeps everything but icon keys");
        StaleFolder stale(icon());
        EXPECT_FALSE(kestrix::carries_our_icon(stale.folder.path()));
        kestrix::reset_folder_icon(stale.folder.path());
        // The later file has no icon keys, so taking them out leaves it byte for byte the same.
        EXPECT_EQ(read_bytes(stale.folder.path() / "desktop.ini"), stale.later);
        EXPECT_EQ(read_bytes(stale.copy()), stale.before);
    }
    {
        SCOPED_TRACE("apply: the later file replaces the copy, and restore gives it back");
        StaleFolder stale(icon());
        kestrix::set_folder_icon(stale.folder.path(), icon());
        // The later file was edited in place and is hidden and system already, where the file
        // system keeps those flags: its copy gains none and is named so.
        const bool flags_kept = attributes_are_kept(source.path());
        const std::string copy = flags_kept ? "desktop.ini.kestrix" : "desktop.ini.kestrix-hs";
        // The list is exact, so the stale copy must be gone even where the new one has a different
        // name. Two copies side by side would leave the next restore with a choice to make.
        EXPECT_EQ(names_in(stale.folder.path()), (Names{"desktop.ini", copy, "folder_icon.ico"}));
        EXPECT_EQ(read_bytes(stale.folder.path() / copy), stale.later);
        EXPECT_TRUE(kestrix::carries_our_icon(stale.folder.path()));
        kestrix::reset_folder_icon(stale.folder.path());
        EXPECT_EQ(read_bytes(stale.folder.path() / "desktop.ini"), stale.later);
        EXPECT_EQ(names_in(stale.folder.path()), Names{"desktop.ini"});
    }
}

// Finding a file under a copy's name does not prove that it is ours. The planted text differs from
// the user's in its InfoTip, so a wrong restore shows up in the bytes.
TEST_F(OwnDesktopIni, PlantedOrDoubledCopiesNeverReplaceTheUsersFile) {
    const std::string own =
        "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=minha\r\n";
    const std::string planted = "[.ShellClassInfo]\r\nInfoTip=plantada\r\n";
    {
        SCOPED_TRACE("a folder never ours, with its own icon and a stray copy");
        TempFolder target;
        target.write("folder_icon.ico", "the user's icon");
        target.write("desktop.ini", own);
        target.write("desktop.ini.kestrix", planted);
        // All three expected names are present and desktop.ini even points at folder_icon.ico,0,
        // yet the folder does not count as ours.
        EXPECT_FALSE(kestrix::carries_our_icon(target.path()));

        kestrix::set_folder_icon(target.path(), icon());
        EXPECT_EQ(names_in(target.path()),
                  (Names{"desktop.ini", "desktop.ini.kestrix-hs", "folder_icon.ico"}));
        // The apply saves the user's real file, and the stray copy no longer appears in the
        // folder, so the restore that follows has one copy to go by.
        EXPECT_EQ(read_bytes(target.path() / "desktop.ini.kestrix-hs"), own);
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(names_in(target.path()), Names{"desktop.ini"});
        EXPECT_EQ(read_bytes(target.path() / "desktop.ini"), own);
    }
    {
        SCOPED_TRACE("a stray copy beside ours, under the name looked at first");
        TempFolder target;
        target.write("desktop.ini", own);
        kestrix::set_folder_icon(target.path(), icon());
        // Planted after the apply, so it stands beside our genuine -hs copy. The restore has to
        // pass over the stray one and use ours, and must not delete the stray one either.
        target.write("desktop.ini.kestrix", planted);
        EXPECT_TRUE(kestrix::carries_our_icon(target.path()));
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(read_bytes(target.path() / "desktop.ini"), own);
        EXPECT_EQ(read_bytes(target.path() / "desktop.ini.kestrix"), planted);
        EXPECT_EQ(names_in(target.path()), (Names{"desktop.ini", "desktop.ini.kestrix"}));
    }
}

// On a file system that tells case apart, a lookup by exact name would miss these files, and an
// apply would add a second icon and a second desktop.ini beside them.
TEST_F(OwnDesktopIni, OurNamesInAnotherCaseAreOurFiles) {
    TempFolder target;
    target.write("Folder_Icon.ICO", "earlier icon");
    target.write("DeskTop.Ini", OURS);
    EXPECT_TRUE(kestrix::carries_our_icon(target.path()));
    EXPECT_EQ(kestrix::folder_icon_path(target.path()), target.path() / "Folder_Icon.ICO");
    kestrix::set_folder_icon(target.path(), icon("new icon"));
    // The existing spellings are kept and there is no saved copy: desktop.ini held nothing but our
    // own text, so there was nothing of the user's to save. That is also why the restore leaves
    // the folder empty.
    EXPECT_EQ(names_in(target.path()), (Names{"DeskTop.Ini", "Folder_Icon.ICO"}));
    EXPECT_EQ(read_bytes(target.path() / "Folder_Icon.ICO"), "new icon");
    kestrix::reset_folder_icon(target.path());
    EXPECT_TRUE(fs::is_empty(target.path()));
}

#ifndef _WIN32
// Reads the attribute of a link itself rather than of its target. A missing attribute and a value
// longer than 64 bytes both come back as an empty string; the value has no terminator, so the
// returned length sets its end.
std::string xattr_of(const fs::path& path, const char* name) {
    std::array<char, 64> value{};
    const ssize_t length = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    return length < 0 ? "" : std::string(value.data(), static_cast<std::size_t>(length));
}

// Permissions, time, extended attribute and Windows flags are each given a value that a newly
// written file would not have, so a restore that rewrote the bytes instead of moving the file back
// would be noticed.
TEST_F(OwnDesktopIni, TheUsersFileComesBackWithItsMetadata) {
    TempFolder target;
    if (!attributes_are_kept(target.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    const fs::path own = target.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=x\r\n");
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
    // Moved 400 days into the past so that it cannot be mistaken for the time of a fresh write.
    const auto modified = fs::last_write_time(own) - std::chrono::hours(24 * 400);
    fs::last_write_time(own, modified);
    ASSERT_EQ(::lsetxattr(own.c_str(), "user.xdg.comment", "capa", 4, 0), 0);
    (void)set_attributes_of(own, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    const auto attributes = attributes_of(own);
    struct stat before {};
    ASSERT_EQ(::stat(own.c_str(), &before), 0);

    kestrix::set_folder_icon(target.path(), icon());
    // Hidden already: the copy gained only the system flag.
    const fs::path copy = target.path() / "desktop.ini.kestrix-s";
    struct stat saved {};
    ASSERT_EQ(::stat(copy.c_str(), &saved), 0);
    // The same inode shows that the saved copy is the user's file under another name, not a
    // duplicate of its bytes. Its metadata therefore travels with it.
    EXPECT_EQ(saved.st_ino, before.st_ino);

    kestrix::reset_folder_icon(target.path());
    struct stat after {};
    ASSERT_EQ(::stat(own.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::last_write_time(own), modified);
    EXPECT_EQ(xattr_of(own, "user.xdg.comment"), "capa");
    // The system flag gained while the file was the saved copy must be taken off again, but hidden
    // was the user's and has to stay. The -s suffix keeps the two apart.
    EXPECT_EQ(attributes_of(own), attributes);
    EXPECT_EQ(names_in(target.path()), Names{"desktop.ini"});
}

// Edited copies are written with the permissions of the file they stand for, never more open:
// the user's 600 stays 600 while the file is ours, and after a restore without the saved copy.
TEST_F(OwnDesktopIni, EditsKeepTheFilesPermissions) {
    // None of these modes is the common 0644, so a file created with default permissions would
    // usually show. The trace prints them in decimal: 0600 appears as 384.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempFolder target;
        const fs::path own = target.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=x\r\n");
        fs::permissions(own, mode);
        kestrix::set_folder_icon(target.path(), icon());
        // At this point desktop.ini is a new file, the original having become the saved copy, so
        // the mode has to be carried over on purpose.
        EXPECT_EQ(fs::status(own).permissions(), mode);
        kestrix::set_folder_icon(target.path(), icon("second"));
        EXPECT_EQ(fs::status(own).permissions(), mode);
        // Without the copy the restore has to write an edited file once more, which is another
        // place where the mode could be lost.
        fs::remove(target.path() / "desktop.ini.kestrix-hs");
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(read_bytes(own), "[.ShellClassInfo]\r\nInfoTip=x\r\n");
        EXPECT_EQ(fs::status(own).permissions(), mode);
    }
}

// Flags set through a link, or on a file with a second name, would land on the file outside the
// folder. Both kinds are therefore saved under the plain .kestrix suffix, with no flag gained.
TEST_F(OwnDesktopIni, LinksComeBackAsLinksAndOutsideFilesKeepTheirAttributes) {
    TempFolder target;
    const fs::path outside = source.write("outside.ini", "[.ShellClassInfo]\r\nInfoTip=fora\r\n");
    (void)set_attributes_of(outside, FILE_ATTRIBUTE_ARCHIVE);
    const auto outside_attributes = attributes_of(outside);
    {
        SCOPED_TRACE("a symbolic link");
        fs::create_symlink(outside, target.path() / "desktop.ini");
        kestrix::set_folder_icon(target.path(), icon());
        // The text behind a symbolic link is not merged: desktop.ini becomes a plain file with our
        // text and without InfoTip=fora, while the link itself is moved aside as the copy.
        EXPECT_EQ(read_bytes(target.path() / "desktop.ini"), OURS);
        EXPECT_EQ(fs::read_symlink(target.path() / "desktop.ini.kestrix"), outside);
        EXPECT_TRUE(kestrix::carries_our_icon(target.path()));
        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(fs::read_symlink(target.path() / "desktop.ini"), outside);
        EXPECT_EQ(names_in(target.path()), Names{"desktop.ini"});
        // Removes the link and not its target, which frees the name for the hard link below.
        fs::remove(target.path() / "desktop.ini");
    }
    {
        SCOPED_TRACE("a second hard link");
        fs::create_hard_link(outside, target.path() / "desktop.ini");
        kestrix::set_folder_icon(target.path(), icon());
        EXPECT_EQ(names_in(target.path()),
                  (Names{"desktop.ini", "desktop.ini.kestrix", "folder_icon.ico"}));
        kestrix::reset_folder_icon(target.path());
        // Equal bytes would not be enough here: the restored name must again be the very same file
        // as the one outside.
        EXPECT_TRUE(fs::equivalent(outside, target.path() / "desktop.ini"));
    }
    EXPECT_EQ(read_bytes(outside), "[.ShellClassInfo]\r\nInfoTip=fora\r\n");
    EXPECT_EQ(attributes_of(outside), outside_attributes);
}

// The folder's immutable flag refuses every change of a name in it, even to root.
class ImmutableFolder {
public:
    // Keeps the folder open for the object's whole life, since the destructor needs the descriptor
    // to clear the flag.
    explicit ImmutableFolder(const fs::path& folder)
        : _fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        // The steps stop at the first failure, leaving _set false. The current flags are read
        // first so that adding the immutable one keeps the others. Setting it needs a privilege
        // that ordinary users lack, so callers must ask set() before relying on it.
        _set = _fd >= 0 && ::ioctl(_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    // Clears the flag only if this object set it, reading the flags afresh to keep the others.
    // This has to happen before the folder is deleted, because nothing in it can be removed while
    // the flag is on.
    ~ImmutableFolder() {
        int flags = 0;
        if (_set && ::ioctl(_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    // A copy would clear the flag early and close the same descriptor twice.
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool set() const { return _set; }

private:
    int _fd;
    bool _set = false;
};

// Each name in a folder with its bytes and attributes.
std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>>
contents_of(const fs::path& folder) {
    std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> contents;
    for (const std::string& name : names_in(folder)) {
        contents.emplace_back(name, read_bytes(folder / name), attributes_of(folder / name));
    }
    return contents;
}

// The three rows send the restore down different paths: deleting our file, moving the saved copy
// back, and editing our keys out. Whichever it takes, a failure must leave the applied state
// whole.
TEST_F(OwnDesktopIni, RestoreThatCannotFinishChangesNothing) {
    const struct {
        const char* what;
        // Empty means that the folder starts without a desktop.ini.
        std::string own;
        bool copy_kept;
    } rows[] = {
        {"our desktop.ini, deleted", "", true},
        {"the folder's own, from its saved copy", "[.ShellClassInfo]\r\nInfoTip=x\r\n", true},
        {"the folder's own without its copy, edited", "[ViewState]\r\nMode=4\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder target;
        if (!row.own.empty()) {
            target.write("desktop.ini", row.own);
        }
        kestrix::set_folder_icon(target.path(), icon());
        if (!row.copy_kept) {
            fs::remove(target.path() / "desktop.ini.kestrix-hs");
        }
        // Taken after the apply and any removal of the copy, so it is the exact state that the
        // failed restore must leave behind.
        const auto before = contents_of(target.path());
        {
            // Declared in an inner block so that the flag is cleared before the target folder is
            // cleaned up, also when the skip below returns early.
            ImmutableFolder frozen(target.path());
            if (!frozen.set()) {
                GTEST_SKIP() << "this file system has no immutable flag";
            }
            EXPECT_THROW(kestrix::reset_folder_icon(target.path()), Failure);
        }
        // The flag protects the names in the folder, not the bytes or attributes of the files.
        // Comparing those too catches a restore that had already changed a file's flags or text
        // before it failed.
        EXPECT_EQ(contents_of(target.path()), before);
    }
}
#endif

} // namespace
