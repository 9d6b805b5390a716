/*
 * Applies and restores folder icons in real temporary folders, then judges the result by what is
 * left on disk: bytes, names, flags and times. Most tests prepare a folder, call set_folder_icon
 * or reset_folder_icon, and read the folder back through the helpers of folder_checks.h. Tests
 * that depend on Windows attributes probe the file system first, then skip or leave out those
 * checks where it keeps none. Links, fifos and ended processes are tested only outside Windows,
 * because those tests use POSIX calls.
 */
#include "failure.h"
#include "folder_checks.h"
#include "folder_icon.h"
#include "path_attributes.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using kestrix::Failure;

// The six lines the shell reads, each ending in CR LF, as the published desktop.ini format has
// them: 18 + 32 + 13 + 7 + 6 + 21 bytes.
const std::string EXPECTED_DESKTOP_INI = "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n"
                                         "[ViewState]\r\nMode=\r\nVid=\r\nFolderType=Generic\r\n";

// GoogleTest builds a new fixture for each test, so no test sees another's files. Source pictures
// stay in a folder of their own, so that checks for an empty target count only what the calls
// under test left there.
class FolderIcon : public ::testing::Test {
protected:
    TempFolder folder;
    TempFolder source;
};

TEST_F(FolderIcon, InstallWritesIconCopyAndExactDesktopIni) {
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end: 4 header bytes and 10 of text make 14.
    const auto icon = source.write("any name.ico", std::string("\0\0\1\0icon bytes", 14));
    // Moved 30 hours back, so that equal times below can only come from carrying the source's time
    // over, not from both files being written at nearly the same moment.
    fs::last_write_time(icon, fs::last_write_time(icon) - std::chrono::hours(30));

    EXPECT_EQ(kestrix::set_folder_icon(folder.path(), icon).folder_name,
              kestrix::utf8_text(folder.path().filename()));

    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), read_bytes(icon));
    EXPECT_EQ(fs::last_write_time(folder.path() / "folder_icon.ico"), fs::last_write_time(icon));
    const std::string ini = read_bytes(folder.path() / "desktop.ini");
    // The size alone shows a lost carriage return, which is hard to see in printed text: six lines
    // ending in a bare LF would give 91.
    EXPECT_EQ(ini.size(), 97u);
    EXPECT_EQ(ini, EXPECTED_DESKTOP_INI);
}

TEST_F(FolderIcon, InstallSetsTheAttributesTheShellNeeds) {
    // Without this, shown_flags would return nothing and each comparison below would fail. The
    // probe removes its own file, so the folder is empty again afterwards.
    if (!attributes_are_kept(folder.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(shown_flags(folder.path() / "desktop.ini"),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(shown_flags(folder.path() / "folder_icon.ico"), FILE_ATTRIBUTE_HIDDEN);
    // Wine drops the read-only flag of a folder; the system flag is what the shell looks for.
    EXPECT_TRUE(*shown_flags(folder.path()) & FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(FolderIcon, ReinstallReplacesHiddenFilesAndKeepsForeignSettings) {
    kestrix::set_folder_icon(folder.path(), source.write("first.ico", "first icon"));
    folder.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=someone else's\r\n");
    (void)set_attributes_of(folder.path() / "desktop.ini", FILE_ATTRIBUTE_HIDDEN |
                                                               FILE_ATTRIBUTE_SYSTEM |
                                                               FILE_ATTRIBUTE_READONLY);

    // The desktop.ini now in place is someone else's and, where flags are kept, read-only too.
    // Windows refuses to replace a read-only file, so the apply must clear that flag before the
    // new text can take the name.
    kestrix::set_folder_icon(folder.path(), source.write("second.ico", "second icon"));

    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "second icon");
    // The icon key goes directly under its section header and the foreign InfoTip moves down one
    // line. No [ViewState] section is added, since the default text is not merged into a file that
    // has settings of its own.
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"),
              "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=someone else's\r\n");
    // The text differs from the default one and still counts as ours, so the check cannot be a
    // comparison of the whole file.
    EXPECT_TRUE(kestrix::carries_our_icon(folder.path()));
}

TEST_F(FolderIcon, RestoreRemovesBothFilesAndClearsTheFolder) {
    folder.write("keep.txt", "user data");
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));

    EXPECT_EQ(kestrix::reset_folder_icon(folder.path()).folder_name,
              kestrix::utf8_text(folder.path().filename()));

    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
    EXPECT_FALSE(fs::exists(folder.path() / "folder_icon.ico"));
    EXPECT_EQ(read_bytes(folder.path() / "keep.txt"), "user data");
    // An empty optional means the file system keeps no attributes, and then there is nothing to
    // compare. Where it keeps them, the read-only and system flags set by the apply must both be
    // gone.
    if (const auto flags = shown_flags(folder.path())) {
        EXPECT_EQ(*flags, 0u);
    }
}

// A restore with nothing to undo is a success with the usual result, not a failure. The racing
// restores further down depend on this, since a late one may find the work already done.
TEST_F(FolderIcon, RestoreOfPlainFolderSucceeds) {
    EXPECT_EQ(kestrix::reset_folder_icon(folder.path()).folder_name,
              kestrix::utf8_text(folder.path().filename()));
}

TEST_F(FolderIcon, NonAsciiFolderNameWorksAndShowsUnchanged) {
    // The u8 literal makes the path from UTF-8 on each platform; a plain narrow string would be
    // read in the native code page on Windows. The name returned must be the same UTF-8 text
    // again.
    const fs::path photos = folder.path() / fs::path(u8"Fotos de férias ✓ 日本");
    fs::create_directory(photos);
    EXPECT_EQ(kestrix::set_folder_icon(photos, source.write("x.ico", "icon")).folder_name,
              "Fotos de férias ✓ 日本");
    EXPECT_EQ(read_bytes(photos / "desktop.ini"), EXPECTED_DESKTOP_INI);
    EXPECT_EQ(kestrix::reset_folder_icon(photos).folder_name, "Fotos de férias ✓ 日本");
    EXPECT_TRUE(fs::is_empty(photos));
}

TEST_F(FolderIcon, NotAFolderIsRefusedBeforeAnythingIsWritten) {
    const auto icon = source.write("x.ico", "icon");
    const auto file = folder.write("plain.txt", "text");
    // A path that does not exist, one that names a file and an empty one must all end in the same
    // message.
    for (const fs::path& target : {folder.path() / "missing", file, fs::path()}) {
        try {
            kestrix::set_folder_icon(target, icon);
            ADD_FAILURE() << "accepted " << target;
        } catch (const Failure& error) {
            EXPECT_STREQ(error.what(), "Caminho selecionado não é uma pasta válida.");
        }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
    EXPECT_FALSE(fs::exists(folder.path() / "folder_icon.ico"));
}

TEST_F(FolderIcon, FoldersOwnIconAsSourceFailsAndStaysWhole) {
    // Source and destination are the same file here. Setting the earlier icon aside or replacing
    // it would put the only copy at risk, so the call has to refuse before it changes anything.
    const auto own = folder.write("folder_icon.ico", "the only copy");
    EXPECT_THROW(kestrix::set_folder_icon(folder.path(), own), Failure);
    EXPECT_EQ(read_bytes(own), "the only copy");
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
}

TEST_F(FolderIcon, FolderUnderOurNameIsRefusedAndNothingChanges) {
    for (const std::string_view name : {"desktop.ini", "folder_icon.ico"}) {
        TempFolder target;
        // Each pass starts from a complete pair and then swaps one of the two for a folder with a
        // file in it. The other one shows whether the apply changed anything before it noticed the
        // folder.
        target.write("folder_icon.ico", "earlier icon");
        target.write("desktop.ini", EXPECTED_DESKTOP_INI);
        fs::remove(target.path() / name);
        fs::create_directory(target.path() / name);
        const fs::path in_folder = target.path() / name / "inside.txt";
        target.write(in_folder, "user data");
        try {
            kestrix::set_folder_icon(target.path(), source.write("x.ico", "icon"));
            ADD_FAILURE() << "a folder named " << name << " was accepted";
        } catch (const Failure& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + kestrix::utf8_text(target.path() / name) +
                          "' é uma pasta, e não um arquivo. Nada foi alterado.");
        }
        EXPECT_EQ(read_bytes(in_folder), "user data");
        const std::string other(name == "desktop.ini" ? "folder_icon.ico" : "desktop.ini");
        EXPECT_EQ(read_bytes(target.path() / other),
                  other == "desktop.ini" ? EXPECTED_DESKTOP_INI : "earlier icon");
        // Exactly the two names prepared above may remain; a third would be a temporary file or a
        // saved copy. The empty braces stand for the end iterator.
        EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), {}), 2);
    }
}

TEST_F(FolderIcon, UnreadableSourceIsReportedBeforeAnythingChanges) {
    const auto earlier = folder.write("folder_icon.ico", "earlier icon");
    // The second path is a folder given as the icon. On Linux a folder can be opened for reading
    // and fails only at the read, so an error at that later step must be reported too.
    for (const fs::path& icon : {source.path() / "gone.ico", source.path()}) {
        try {
            kestrix::set_folder_icon(folder.path(), icon);
            ADD_FAILURE() << "an unreadable icon was reported as success: " << icon;
        } catch (const Failure& error) {
            EXPECT_NE(std::string(error.what()).find(kestrix::utf8_text(icon)), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(read_bytes(earlier), "earlier icon");
    EXPECT_FALSE(fs::exists(folder.path() / "desktop.ini"));
}

// Names in the folder other than our two files and what the user had: temporary files and copies.
std::vector<std::string> extra_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "desktop.ini" && name != "folder_icon.ico" && name != "keep.txt") {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(FolderIcon, FoldersOwnDesktopIniIsEditedInItsEncodingAndComesBackExactly) {
    // In both rows the old icon keys go and the new IconResource lands directly under
    // [.ShellClassInfo], wherever that section stands. The remaining lines keep their order,
    // encoding and line ends: the first row stays UTF-16 with CR LF, the second 8-bit with LF.
    const struct {
        const char* what;
        std::string own;
        std::uint32_t attributes;
        std::string edited;
    } rows[] = {
        {"Documents, UTF-16 with CR LF, hidden, system and archived",
         utf16_file(u"\r\n[.ShellClassInfo]\r\n"
                    u"LocalizedResourceName=@%SystemRoot%\\system32\\shell32.dll,-21770\r\n"
                    u"IconResource=%SystemRoot%\\system32\\imageres.dll,-112\r\n"
                    u"IconFile=%SystemRoot%\\system32\\shell32.dll\r\n"
                    u"IconIndex=-235\r\n"
                    u"InfoTip=Meus documentos ✓\r\n"),
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
         utf16_file(u"\r\n[.ShellClassInfo]\r\n"
                    u"IconResource=folder_icon.ico,0\r\n"
                    u"LocalizedResourceName=@%SystemRoot%\\system32\\shell32.dll,-21770\r\n"
                    u"InfoTip=Meus documentos ✓\r\n")},
        {"8-bit with LF, visible, icon keys of another program",
         "; feito à mão\n[ViewState]\nMode=4\n[.ShellClassInfo]\nIconFile=C:\\icons\\x.ico\n"
         "IconIndex=0\nInfoTip=Fotos\n",
         FILE_ATTRIBUTE_NORMAL,
         "; feito à mão\n[ViewState]\nMode=4\n[.ShellClassInfo]\nIconResource=folder_icon.ico,0\n"
         "InfoTip=Fotos\n"},
    };
    // Asked once, in the fixture's folder, and taken to hold for the target of each row as well.
    const bool attributes_kept = attributes_are_kept(folder.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder target;
        const fs::path desktop_ini = target.write("desktop.ini", row.own);
        (void)set_attributes_of(desktop_ini, row.attributes);
        const auto attributes_before = attributes_of(desktop_ini);

        kestrix::set_folder_icon(target.path(), source.write("x.ico", "first icon"));
        EXPECT_EQ(read_bytes(desktop_ini), row.edited);
        // Exactly one extra name is allowed, the saved copy. Its name is read from the folder
        // rather than spelled out, because its suffix can record which flags were added.
        ASSERT_EQ(extra_names(target.path()).size(), 1u);
        const fs::path saved = target.path() / extra_names(target.path()).front();
        EXPECT_EQ(read_bytes(saved), row.own);
        if (attributes_kept) {
            // Each flag is masked out on its own, so further flags on the saved copy, such as
            // read-only, do not matter here.
            EXPECT_EQ(shown_flags(saved).value() & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
            EXPECT_EQ(shown_flags(saved).value() & FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM);
            EXPECT_EQ(shown_flags(desktop_ini), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        }
        EXPECT_TRUE(kestrix::carries_our_icon(target.path()));

        // A second apply finds a desktop.ini that is already edited. It must not save that over
        // the first copy, or the restore below would bring back our text in place of the folder's
        // own.
        kestrix::set_folder_icon(target.path(), source.write("y.ico", "second icon"));
        EXPECT_EQ(read_bytes(desktop_ini), row.edited);
        EXPECT_EQ(read_bytes(saved), row.own);
        EXPECT_EQ(read_bytes(target.path() / "folder_icon.ico"), "second icon");

        kestrix::reset_folder_icon(target.path());
        EXPECT_EQ(read_bytes(desktop_ini), row.own);
        // The full attributes are compared, not just the shown flags, so the archive flag of the
        // first row must come back too. Where none are kept, both sides are empty and equal.
        EXPECT_EQ(attributes_of(desktop_ini), attributes_before);
        EXPECT_EQ(extra_names(target.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(target.path() / "folder_icon.ico"));
        EXPECT_FALSE(kestrix::carries_our_icon(target.path()));
        // The folder still has a desktop.ini of its own after the restore, so it keeps the
        // read-only flag and loses only system. A folder left without one is cleared completely.
        if (const auto flags = shown_flags(target.path()); flags && attributes_kept) {
#ifndef _WIN32
            // Wine drops a folder's read-only flag, so only here can it be seen.
            EXPECT_EQ(*flags, FILE_ATTRIBUTE_READONLY);
#endif
        }
    }
}

TEST_F(FolderIcon, RestoreWithoutSavedCopyRemovesOnlyTheIconKeys) {
    // An empty after means that desktop.ini must be gone. Section headers and blank lines alone do
    // not keep the file, but one key does, even without a value: Mode= keeps the second row's
    // file. The last row still has keys besides the icon's and goes all the same, because it is
    // exactly the text an apply writes by itself.
    const struct {
        std::string before;
        std::optional<std::string> after;
    } rows[] = {
        {"[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=Praia\r\n",
         "[.ShellClassInfo]\r\nInfoTip=Praia\r\n"},
        {"[.ShellClassInfo]\nIconFile=a.ico\nIconIndex=0\n[ViewState]\nMode=\n",
         "[.ShellClassInfo]\n[ViewState]\nMode=\n"},
        {"[.ShellClassInfo]\nIconFile=a.ico\n\n[ViewState]\n", std::nullopt},
        {"\r\n[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\n", std::nullopt},
        {EXPECTED_DESKTOP_INI, std::nullopt},
    };
    for (const auto& row : rows) {
        TempFolder target;
        target.write("folder_icon.ico", "icon");
        target.write("desktop.ini", row.before);
        kestrix::reset_folder_icon(target.path());
        if (row.after) {
            EXPECT_EQ(read_bytes(target.path() / "desktop.ini"), *row.after) << row.before;
        } else {
            EXPECT_FALSE(fs::exists(target.path() / "desktop.ini")) << row.before;
        }
        // For a removed desktop.ini the whole folder must be empty, which covers the icon and any
        // temporary file as well. Rows that keep the file pass by the second half.
        EXPECT_TRUE(fs::is_empty(target.path()) || row.after) << row.before;
    }
}

TEST_F(FolderIcon, CarriesOurIconOnlyWithBothOfOurFiles) {
    EXPECT_FALSE(kestrix::carries_our_icon(folder.path()));
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_TRUE(kestrix::carries_our_icon(folder.path()));
    // The icon file is still there, but desktop.ini now points elsewhere. The next step is the
    // reverse: the right text with the icon missing. Neither half is enough alone.
    folder.write("desktop.ini", "[.ShellClassInfo]\r\nIconResource=other.ico,0\r\n");
    EXPECT_FALSE(kestrix::carries_our_icon(folder.path()));
    folder.write("desktop.ini", EXPECTED_DESKTOP_INI);
    fs::remove(folder.path() / "folder_icon.ico");
    EXPECT_FALSE(kestrix::carries_our_icon(folder.path()));
}

TEST_F(FolderIcon, RacingAppliesEndWithOneWholeIcon) {
    // Different letters and lengths make any mixture visible: a file begun by one apply and
    // finished by the other would equal neither text.
    const std::string first(200'000, 'a');
    const std::string second(150'000, 'b');
    const std::vector<fs::path> icons{source.write("a.ico", first), source.write("b.ico", second)};
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (const fs::path& icon : icons) {
        // The path is copied into the thread, while the folder and the counter are shared by
        // reference and outlive it through the joins below. Failures are caught inside, since an
        // exception that leaves a thread function ends the whole process.
        threads.emplace_back([&, icon] {
            for (int i = 0; i < 25; ++i) {
                try {
                    kestrix::set_folder_icon(folder.path(), icon);
                } catch (const Failure&) {
                    ++failures;
                }
            }
        });
    }
    // Both threads must be joined before the results are read, and before the vector is destroyed:
    // destroying a thread that is still joinable calls std::terminate.
    for (std::thread& thread : threads) {
        thread.join();
    }
#ifndef _WIN32
    // Windows lets a reader of one apply refuse the other's replacement now and then; what counts
    // there is that no mix of the two icons is ever left.
    EXPECT_EQ(failures, 0);
#endif
    const std::string result = read_bytes(folder.path() / "folder_icon.ico");
    EXPECT_TRUE(result == first || result == second) << result.size() << " bytes";
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), EXPECTED_DESKTOP_INI);
    // After 50 applies that set each other's icons aside, no temporary name and no saved copy may
    // remain. An apply must also not mistake the other's desktop.ini for the folder's own and save
    // it.
    EXPECT_EQ(extra_names(folder.path()), std::vector<std::string>{});
}

TEST_F(FolderIcon, RacingRestoresAllSucceed) {
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the strings never move. Each thread writes only its own
    // element, which needs no lock.
    std::vector<std::string> messages(8);
    for (std::string& message : messages) {
        // message is itself a reference, so capturing it binds the thread to that element of the
        // vector and not to the loop variable, which changes with each step.
        threads.emplace_back([&] {
            try {
                message = kestrix::reset_folder_icon(folder.path()).folder_name;
            } catch (const Failure& error) {
                message = error.what();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every restore must report the folder's name, including those that find the files already
    // taken by a faster one.
    const std::string restored = kestrix::utf8_text(folder.path().filename());
    for (const std::string& message : messages) {
#ifdef _WIN32
        // Windows refuses to open a file that another restore is deleting, now and then; such a
        // restore says why, and the others finish the work.
        if (message.starts_with("Não foi possível")) {
            continue;
        }
#endif
        EXPECT_EQ(message, restored);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(FolderDisplayName, IsTheLastComponentIgnoringTrailingSeparators) {
    struct Row {
        fs::path path;
        std::string name;
    };
    // std::filesystem gives an empty filename for a path that ends in a separator, so
    // /home/ana/Fotos/ needs its end trimmed first. A root has no last component and gives an
    // empty name.
    std::vector<Row> rows{
        {"/home/ana/Fotos", "Fotos"},
        {"/home/ana/Fotos/", "Fotos"},
        {"/home/ana/Fotos//", "Fotos"},
        {"Fotos", "Fotos"},
        {"/", ""},
    };
#ifdef _WIN32
    // Only Windows treats the backslash as a separator and D: as a drive; elsewhere each of these
    // would be read as ordinary characters of a name.
    rows.push_back({"D:\\Fotos\\", "Fotos"});
    rows.push_back({"D:/Fotos/Praia", "Praia"});
    rows.push_back({"D:\\", ""});
#endif
    for (const Row& row : rows) {
        EXPECT_EQ(kestrix::folder_display_name(row.path), row.name) << row.path;
    }
}

// Our icon counts as in place only when the whole installation is: a flag lost by the icon, by
// desktop.ini or by the folder means it must be applied again. A folder needs only system: some
// drives (FAT, Wine) keep no read-only flag on a folder, and Windows reads desktop.ini in either.
TEST_F(FolderIcon, WholeInstallationNeedsEveryFlag) {
    if (!attributes_are_kept(folder.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    const fs::path picture = source.write("x.ico", "icon");
    // To the system's full precision: the C library on Windows reads whole seconds only.
    const std::optional<kestrix::platform::FileTime> picture_time =
        kestrix::platform::modified_time(picture);
    // The time is dereferenced in the loop below, so the test must stop here if it could not be
    // read.
    ASSERT_TRUE(picture_time);
    const struct {
        const char* what;
        fs::path changed; // empty: nothing
        std::uint32_t attributes;
        bool whole;
    } rows[] = {
        {"as applied", {}, 0, true},
        {"icon shown", "folder_icon.ico", FILE_ATTRIBUTE_NORMAL, false},
        {"desktop.ini only hidden", "desktop.ini", FILE_ATTRIBUTE_HIDDEN, false},
        {"folder plain", ".", FILE_ATTRIBUTE_DIRECTORY, false},
        {"folder read-only only", ".", FILE_ATTRIBUTE_READONLY, false},
        {"folder system only", ".", FILE_ATTRIBUTE_SYSTEM, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Applied again for each row, so that the flags taken away by the row before are back and
        // exactly one thing differs from a whole installation.
        kestrix::set_folder_icon(folder.path(), picture);
        if (!row.changed.empty()) {
            const fs::path changed =
                row.changed == "." ? folder.path() : folder.path() / row.changed;
            ASSERT_FALSE(set_attributes_of(changed, row.attributes));
        }
        std::error_code error;
        const auto open = kestrix::platform::open_folder(folder.path(), error);
        const auto time = kestrix::whole_icon_time(open);
        EXPECT_EQ(time.has_value(), row.whole);
        if (time) {
            // The installed icon carries the picture's own time, so a whole installation reports
            // which version of the picture it holds and not when it was applied.
            EXPECT_EQ(*time, *picture_time);
        }
    }
}

#ifndef _WIN32
// Both names lead to the same outside file. Writing through either would destroy it, while a
// rename onto the name replaces the link itself.
TEST_F(FolderIcon, PlantedLinkIsReplacedNotFollowed) {
    const auto outside = source.write("notes.txt", "precious");
    fs::create_symlink(outside, folder.path() / "desktop.ini");
    fs::create_symlink(outside, folder.path() / "folder_icon.ico");

    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));

    EXPECT_EQ(read_bytes(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(folder.path() / "desktop.ini"));
    // The plain default text shows that the link's target was not read as a desktop.ini of the
    // folder's own either: nothing of the outside file is merged in.
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), EXPECTED_DESKTOP_INI);
    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "icon");
}

TEST_F(FolderIcon, FolderChosenThroughALinkGetsItsAttributesOnTheFolderItself) {
    if (!attributes_are_kept(folder.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    const fs::path link = source.path() / "Música";
    fs::create_directory_symlink(folder.path(), link);

    kestrix::set_folder_icon(link, source.write("x.ico", "icon"));
    // The link's target carries the flags, and the link itself must survive as a link.
    EXPECT_EQ(shown_flags(folder.path()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_TRUE(fs::is_symlink(link));

    kestrix::reset_folder_icon(link);
    EXPECT_EQ(shown_flags(folder.path()), 0u);
}

TEST_F(FolderIcon, HardLinksAndFifosUnderOurNamesAreReplacedNeverWrittenOrOpened) {
    const auto precious = source.write("precious.txt", "precious");
    const auto other = source.write("other.txt", "[.ShellClassInfo]\nInfoTip=outside\n");
    // A hard link shares its bytes with the outside file, so opening the name and writing in place
    // would change both. Only a new file that takes over the name leaves the outside one whole.
    fs::create_hard_link(precious, folder.path() / "folder_icon.ico");
    fs::create_hard_link(other, folder.path() / "desktop.ini");
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(read_bytes(precious), "precious");
    EXPECT_EQ(read_bytes(other), "[.ShellClassInfo]\nInfoTip=outside\n");
    EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), "icon");
    // Equal text would not prove this: the name must now lead to a different file from the outside
    // one.
    EXPECT_FALSE(fs::equivalent(other, folder.path() / "desktop.ini"));

    TempFolder fifos;
    // Opening a fifo for reading normally waits until someone writes to it, so an apply that
    // opened one of these could hang here instead of failing.
    for (const char* name : {"desktop.ini", "folder_icon.ico"}) {
        ASSERT_EQ(::mkfifo((fifos.path() / name).c_str(), 0600), 0);
    }
    kestrix::set_folder_icon(fifos.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(read_bytes(fifos.path() / "desktop.ini"), EXPECTED_DESKTOP_INI);
    EXPECT_EQ(read_bytes(fifos.path() / "folder_icon.ico"), "icon");
    kestrix::reset_folder_icon(fifos.path());
    // The fifo that stood as desktop.ini was not saved as the folder's own file, so the restore
    // has nothing to bring back and the folder ends empty.
    EXPECT_TRUE(fs::is_empty(fifos.path()));
}
// Our temporary files that a stopped run left go with the next apply or restore; one whose run may
// still be going (this process's own, just written) stays.
TEST_F(FolderIcon, TemporaryFilesOfEndedRunsAreRemovedByTheNextRun) {
    const std::string ours = kestrix::platform::process_tag();
    // The part of the tag before its last hyphen is kept, and a process number is put after it to
    // form the tag of another run on this machine.
    const std::string machine = ours.substr(0, ours.rfind('-'));
    // Forking gives the number of a process that has certainly ended. The wait below is needed
    // because an ended child still holds its number until its parent collects it. The child leaves
    // through _exit, so it runs none of the exit handlers it shares with the test.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = machine + "-" + std::to_string(child);
    // Only the first name meets every condition: this machine's tag, an ended process, 16
    // hexadecimal digits and .tmp. Each of the others breaks one: a live process, another machine
    // part, a g among the digits, or another extension.
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {".kestrix-" + ended + "-0123456789abcdef.tmp", true},
        {".kestrix-" + ours + "-0123456789abcdef.tmp", false}, // a run still going
        {".kestrix-00000000-" + std::to_string(child) + "-0123456789abcdef.tmp",
         false},                                                // elsewhere
        {".kestrix-" + ended + "-0123456789abcdeg.tmp", false}, // not a name of ours
        {".kestrix-" + ended + "-0123456789abcdef.txt", false},
    };
    for (const auto& verb : {"apply", "restore"}) {
        SCOPED_TRACE(verb);
        // Written anew for each verb, because the apply has already removed the first one.
        for (const auto& row : rows) {
            folder.write(row.name, "left");
        }
        // verb is a plain C string, so one side is made a std::string to compare the text and not
        // the pointers.
        if (verb == std::string("apply")) {
            kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
        } else {
            kestrix::reset_folder_icon(folder.path());
        }
        for (const auto& row : rows) {
            EXPECT_EQ(fs::exists(folder.path() / row.name), !row.removed) << row.name;
        }
    }
}

// The folder open before its path is swapped for a link: the icon goes into the folder that was
// opened, nothing into the one the link leads to.
TEST_F(FolderIcon, OpenFolderKeepsItsChangesWhenItsPathBecomesALink) {
    const fs::path album = source.path() / "album";
    fs::create_directory(album);
    std::error_code error;
    // The handle is taken before the rename and stays with the folder itself, whatever its path
    // leads to later. An implementation that went back to the path would end up in victim.
    const kestrix::platform::FolderHandle open = kestrix::platform::open_folder(album, error);
    ASSERT_TRUE(open.is_open());
    const fs::path moved = source.path() / "album.x";
    fs::rename(album, moved);
    TempFolder victim;
    fs::create_directory_symlink(victim.path(), album);

    kestrix::set_folder_icon(open, source.write("x.ico", "icon"));
    EXPECT_TRUE(fs::is_empty(victim.path()));
    EXPECT_EQ(read_bytes(moved / "folder_icon.ico"), "icon");
    EXPECT_EQ(read_bytes(moved / "desktop.ini"), EXPECTED_DESKTOP_INI);
    // The probe writes into moved and removes its file again, so the check for an empty folder at
    // the end still holds.
    if (attributes_are_kept(moved)) {
        EXPECT_EQ(shown_flags(victim.path()), 0u);
        EXPECT_EQ(shown_flags(moved), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    }
    // The restore goes through the same handle and must also work in the moved folder, although
    // the old path now leads to victim.
    kestrix::reset_folder_icon(open);
    EXPECT_TRUE(fs::is_empty(moved));
}

// Our temporary files that a stopped run left make the folder's installation incomplete.
TEST_F(FolderIcon, InstallationWithALeftOverOfAStoppedRunIsNotWhole) {
    if (!attributes_are_kept(folder.path())) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    const std::string ours = kestrix::platform::process_tag();
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    std::error_code error;
    // Shows that the installation is whole to begin with, so that the empty result at the end can
    // only come from the left-over file.
    EXPECT_TRUE(kestrix::whole_icon_time(kestrix::platform::open_folder(folder.path(), error)));
    // One of this run's own is no left-over: it may be in use.
    folder.write(".kestrix-" + ours + "-0123456789abcdef.tmp", "in use");
    EXPECT_TRUE(kestrix::whole_icon_time(kestrix::platform::open_folder(folder.path(), error)));
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // The same tag with the process number of a child that has ended and been waited for, which
    // makes the file a left-over and not one in use.
    const std::string ended = ours.substr(0, ours.rfind('-')) + "-" + std::to_string(child);
    folder.write(".kestrix-" + ended + "-0123456789abcdef.tmp", "left");
    EXPECT_EQ(kestrix::whole_icon_time(kestrix::platform::open_folder(folder.path(), error)),
              std::nullopt);
}
#endif

} // namespace
