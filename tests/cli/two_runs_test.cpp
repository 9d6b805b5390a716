// Two runs of the real kestrix-cli that change one folder at the same time: one waits for the
// other, and the folder's own files come back whole after a restore. A run that finds the folder
// held for longer says so and changes nothing.

#include "cli_run.h"
#include "failure.h"
#include "folder_icon.h"
#include "path_text.h"
#include "platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rounds of each pair: a few by default, more through KESTRIX_TWO_RUNS_ROUNDS.
int rounds() {
    // An unset variable, text with no leading number, zero and a negative number all fall back to
    // 2: "abc" becomes 0 in atoi and so gives 2 rounds, while "50" gives 50.
    const char* text = std::getenv("KESTRIX_TWO_RUNS_ROUNDS");
    const int number = text ? std::atoi(text) : 0;
    return number > 0 ? number : 2;
}

// The folder's own files, which no run may lose: bytes and permissions.
struct OwnFile {
    // Relative to the album: the fixture joins it to the folder both when it writes the file and
    // when it reads it back.
    fs::path name;
    std::string bytes;
    fs::perms permissions;
};

// The list is built on the first call and shared from then on, so what SetUp writes and what
// expect_own_files_back compares come from one place. The two modes differ on purpose of the
// check: 0640 for desktop.ini and 0600 for .directory, so a restore that gave both files one mode
// would fail.
const std::vector<OwnFile>& own_files() {
    static const std::vector<OwnFile> files{
        {"desktop.ini", "[.ShellClassInfo]\r\nInfoTip=Fotos da praia\r\n[ViewState]\r\nMode=4\r\n",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
#ifndef _WIN32
        {".directory", "[Desktop Entry]\nIcon=folder-music\n\n[Dolphin]\nViewMode=1\n",
         fs::perms::owner_read | fs::perms::owner_write},
#endif
    };
    return files;
}

// Which commands meet, and whether the folder carries our icon before they start.
struct Pair {
    // It also ends the test's name, so it must be unique and hold nothing but letters, digits and
    // underscores, or GoogleTest refuses it.
    const char* name;
    // Keys for TwoRuns::arguments, not words of the command line: "restore-recursive" turns into
    // restore with the option --recursive.
    std::array<const char*, 2> commands;
    // When true, each round applies the icon first, so that the restore in the pair has something
    // to take away.
    bool applied_before;
};

// GoogleTest finds this by its name and argument type; without it, a failure would show the
// parameter as raw bytes.
void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

class TwoRuns : public ::testing::TestWithParam<Pair> {
protected:
    // A failed assertion here also keeps the test body from running. Permissions are set after the
    // bytes, since writing comes first and a new file would start with the default mode.
    void SetUp() override {
        // Two levels are needed: apply and restore take the album itself, while covers and the
        // recursive restore take its parent and reach the album from there.
        album = temp.path() / u8"Coleção" / u8"Álbum";
        fs::create_directories(album);
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(arg(album / "cover.png"), "PNG"));
        for (const OwnFile& file : own_files()) {
            write_bytes(album / file.name, file.bytes);
            fs::permissions(album / file.name, file.permissions);
        }
    }

    static QString arg(const fs::path& path) { return kestrix::to_qstring(path); }

    // Whatever the command, the folder changed is the same album, which is what makes the two runs
    // meet. A word that matches none of the first three comparisons ends up as the recursive
    // restore, so a misspelt key in a Pair would not be reported.
    QStringList arguments(std::string_view command) const {
        const QString collection = arg(album.parent_path());
        if (command == "apply") {
            return {QStringLiteral("apply"), arg(album), arg(album / "cover.png")};
        }
        if (command == "restore") {
            return {QStringLiteral("restore"), arg(album)};
        }
        // A plain covers skips a folder that is already up to date, so without --force the later
        // of two runs could have nothing to change.
        if (command == "covers") {
            return {QStringLiteral("covers"), QStringLiteral("--force"), collection};
        }
        return {QStringLiteral("restore"), QStringLiteral("--recursive"), collection};
    }

    // Both commands started together; each must succeed.
    void run_together(const std::array<const char*, 2>& commands, int round) const {
        // QProcess can be neither copied nor moved, hence the pointers. Destroying one kills a
        // process still running, so an early return from the loop below leaves none behind.
        std::array<std::unique_ptr<QProcess>, 2> processes;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            processes[i] = std::make_unique<QProcess>();
            // start does not wait for the program to end. Waiting inside this loop would run the
            // commands one after the other and test nothing.
            processes[i]->start(QStringLiteral(KESTRIX_CLI), arguments(commands[i]));
        }
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& process = *processes[i];
            // The limit is 60 seconds for each wait. A failure returns from this helper alone; the
            // caller still goes on to its restore, and its loop then stops on HasFailure.
            ASSERT_TRUE(process.waitForFinished(60000));
            // Checked apart from the exit code, which means nothing after a crash.
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0)
                << "round " << round << ", " << commands[i] << ": "
                << program_text(process.readAllStandardError()).toStdString();
        }
    }

    // Compares the whole listing, so an icon, a saved copy or a temporary file left behind fails
    // just as a lost file does.
    void expect_own_files_back(int round) const {
        std::vector<fs::path> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(album)) {
            names.push_back(entry.path().filename());
        }
        // Directory order is unspecified, so both lists are sorted. Outside Windows the expected
        // one becomes .directory, cover.png, desktop.ini.
        std::sort(names.begin(), names.end());
        std::vector<fs::path> expected{"cover.png"};
        for (const OwnFile& file : own_files()) {
            expected.push_back(file.name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "round " << round;
        for (const OwnFile& file : own_files()) {
            EXPECT_EQ(read_bytes(album / file.name), file.bytes)
                << "round " << round << ": " << file.name;
#ifndef _WIN32
            EXPECT_EQ(fs::status(album / file.name).permissions(), file.permissions)
                << "round " << round << ": " << file.name;
#endif
        }
    }

    TempFolder temp;
    fs::path album;
};

TEST_P(TwoRuns, FolderOwnFilesComeBackWhole) {
    const Pair& pair = GetParam();
    // Rounds reuse one album, and each relies on the restore before it having brought the folder
    // back. Stopping at the first failure keeps later rounds from reporting its consequences.
    for (int round = 1; round <= rounds() && !HasFailure(); ++round) {
        // Needed in each round, because the restore that closed the previous one took the icon
        // away.
        if (pair.applied_before) {
            const CliRun before = run_cli(arguments("apply"));
            ASSERT_EQ(before.exit_code, 0) << before.err.toStdString();
        }
        run_together(pair.commands, round);
        // The pair may end with or without an icon, depending on which run went last. This restore
        // brings both outcomes to one state, so it must also succeed where there is no icon left.
        const CliRun restore = run_cli(arguments("restore"));
        EXPECT_EQ(restore.exit_code, 0) << "round " << round << ": " << restore.err.toStdString();
        expect_own_files_back(round);
    }
}

// The last argument names the cases by Pair::name instead of by index, giving for example
// TwoRuns.FolderOwnFilesComeBackWhole/ApplyRestore after the suite's prefix.
INSTANTIATE_TEST_SUITE_P(
    EachPairThatChangesOneFolder, TwoRuns,
    ::testing::Values(Pair{"ApplyApply", {"apply", "apply"}, false},
                      Pair{"ApplyRestore", {"apply", "restore"}, true},
                      Pair{"CoversCovers", {"covers", "covers"}, false},
                      Pair{"CoversRestoreRecursive", {"covers", "restore-recursive"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// While another run holds the folder, every command that changes it waits, then says so and
// changes nothing.
TEST(HeldFolder, EveryChangeWaitsThenSaysSoAndChangesNothing) {
    TempFolder temp;
    const fs::path album = temp.path() / u8"Álbum";
    fs::create_directories(album);
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(kestrix::to_qstring(album / "cover.png"), "PNG"));
    const std::string own = "[.ShellClassInfo]\r\nInfoTip=minha\r\n";
    const QString folder = kestrix::to_qstring(album);
    const QString picture = kestrix::to_qstring(album / "cover.png");
    const QString collection = kestrix::to_qstring(temp.path());

    const std::vector<QStringList> commands{
        {QStringLiteral("apply"), folder, picture},
        {QStringLiteral("restore"), folder},
        {QStringLiteral("covers"), collection},
        {QStringLiteral("restore"), QStringLiteral("--recursive"), collection},
    };
    // The path is the album's even for the two commands given its parent: the message must name
    // the folder that is held.
    const std::string held_text = "Outra execução do Kestrix está alterando a pasta '" +
                                  kestrix::utf8_text(album) +
                                  "' e não terminou; tente de novo mais tarde. Nada foi alterado.";
    {
        // This block sets how long the folder is held. At its end the lock goes before the handle
        // it was made from, as locals are destroyed in reverse order.
        const kestrix::platform::FolderHandle held = kestrix::open_chosen_folder(album);
        const kestrix::FolderLock lock(held);
        // restore --recursive takes only a folder with our icon.
        write_bytes(album / "folder_icon.ico", "icon");
        // Together these files look like an applied icon with the user's own desktop.ini kept
        // beside it. A restore that went ahead would change them, and the checks at the end would
        // show it.
        write_bytes(album / "desktop.ini.kestrix", own);
        write_bytes(album / "desktop.ini",
                    "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=minha\r\n");
        // All four are started before any is waited for, so their waits for the lock overlap
        // instead of adding up.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList& command : commands) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(QStringLiteral(KESTRIX_CLI), command);
        }
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& process = *processes[i];
            ASSERT_TRUE(process.waitForFinished(60000));
            EXPECT_EQ(process.exitCode(), 1) << commands[i].join(u' ').toStdString();
            const std::string err = program_text(process.readAllStandardError()).toStdString();
            EXPECT_NE(err.find(held_text), std::string::npos) << err;
        }
    }
    // Read after the processes have ended, so a late change by one of them cannot be missed.
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(album)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"cover.png", "desktop.ini", "desktop.ini.kestrix",
                                            "folder_icon.ico"}));
    EXPECT_EQ(read_bytes(album / "desktop.ini"),
              "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=minha\r\n");
    EXPECT_EQ(read_bytes(album / "desktop.ini.kestrix"), own);
    EXPECT_EQ(read_bytes(album / "folder_icon.ico"), "icon");
}

} // namespace
