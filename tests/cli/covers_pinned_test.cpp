// covers against a tree that fights back, through the real kestrix-cli, as root: a bind mount
// inside the tree, a tree deeper than any path may be long, more folders than open files, a folder
// that cannot be entered, runs killed at every attribute write, and status meeting a FIFO swapped
// in for the icon. POSIX only.

#include "cli_run.h"
#include "mounted_drive.h"
#include "picture_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

QByteArray jpeg_bytes() {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "jpg");
}

void write_at(int folder, const char* name, const QByteArray& bytes) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), static_cast<std::size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

// Removes everything inside a folder by handles, so depth is no limit.
void remove_inside(int folder) {
    DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ASSERT_GE(inner, 0) << name;
            remove_inside(inner);
            ::close(inner);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        }
    }
    ::closedir(listing);
}

// The user.DOSATTRIB text of a path ("0x5"), empty when it has none.
std::string dos_attrib(const fs::path& path) {
    std::array<char, 32> text{};
    const ssize_t length = ::lgetxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size());
    return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : "";
}

std::string last_line(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.last().toStdString();
}

class CoversPinned : public ::testing::Test {
protected:
    void SetUp() override {
        base = temp.path();
        root = base / "tree";
        fs::create_directories(root);
    }

    void cover(const fs::path& folder) {
        fs::create_directories(folder);
        QFile file(QString::fromStdString((folder / "folder.jpg").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg_bytes());
    }

    QString arg(const fs::path& path) const { return QString::fromStdString(path.string()); }

    TempFolder temp;
    fs::path base;
    fs::path root;
};

TEST_F(CoversPinned, ABindMountInsideTheTreeIsNotEntered) {
    KESTRIX_MOUNTING_OR_SKIP();
    cover(root / "A");
    cover(base / "outside");
    MountedDrive outside(root / "mnt");
    ASSERT_TRUE(outside.mount_bind(base / "outside"));
    const CliRun run = run_cli({QStringLiteral("covers"), arg(root)});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(last_line(run.out), "2 pastas: 1 aplicada, 0 já em dia, 1 sem capa, 0 falharam.");
    EXPECT_TRUE(fs::exists(root / "A/folder_icon.ico"));
    EXPECT_FALSE(fs::exists(base / "outside/folder_icon.ico"));
    EXPECT_FALSE(fs::exists(base / "outside/desktop.ini"));
}

// More folders with a cover than the process may hold files open: each is held only while
// it is worked on, so none fails for want of descriptors, and restore --recursive takes them all
// back the same way.
TEST_F(CoversPinned, MoreFoldersThanOpenFilesAllGetTheirCover) {
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) {
        GTEST_SKIP() << "prlimit is not installed";
    }
    constexpr int LIMIT = 32;
    constexpr int FOLDERS = LIMIT + 8;
    for (int i = 0; i < FOLDERS; ++i) {
        cover(root / ("album" + std::to_string(i)));
    }
    // Soft and hard limit alike, so the program cannot raise its own.
    const auto limited = [&](const QStringList& args) {
        return run_program(QStringLiteral("prlimit"),
                           QStringList{QStringLiteral("--nofile=%1:%1").arg(LIMIT),
                                       QStringLiteral("--"), QStringLiteral(KESTRIX_CLI)} +
                               args);
    };
    const CliRun covers = limited({QStringLiteral("covers"), arg(root)});
    EXPECT_EQ(covers.exit_code, 0) << covers.err.toStdString();
    EXPECT_EQ(last_line(covers.out),
              "41 pastas: 40 aplicadas, 0 já em dia, 1 sem capa, 0 falharam.");
    for (int i = 0; i < FOLDERS; ++i) {
        EXPECT_TRUE(fs::exists(root / ("album" + std::to_string(i)) / "folder_icon.ico")) << i;
    }
    const CliRun restore =
        limited({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    EXPECT_EQ(restore.exit_code, 0) << restore.err.toStdString();
    EXPECT_EQ(last_line(restore.out), "40 pastas com ícone: 40 restauradas, 0 falharam.");
    for (int i = 0; i < FOLDERS; ++i) {
        EXPECT_FALSE(fs::exists(root / ("album" + std::to_string(i)) / "folder_icon.ico")) << i;
    }
}

// 200 levels of 40-character names: 8,200 bytes of path, twice what a path may hold.
TEST_F(CoversPinned, AFolderDeeperThanAnyPathGetsItsCover) {
    const std::string name(40, 'n');
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    int folder = ::dup(top);
    for (int level = 0; level < 200; ++level) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
        ASSERT_GE(folder, 0);
    }
    write_at(folder, "folder.jpg", jpeg_bytes());

    const CliRun run = run_cli({QStringLiteral("covers"), arg(root)});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    // The tree and every level above the cover's have none.
    EXPECT_EQ(last_line(run.out), "201 pastas: 1 aplicada, 0 já em dia, 200 sem capa, 0 falharam.");
    struct stat status {};
    EXPECT_EQ(::fstatat(folder, "folder_icon.ico", &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(::fstatat(folder, "desktop.ini", &status, AT_SYMLINK_NOFOLLOW), 0);
    // Dolphin's part goes by handle too.
    EXPECT_EQ(::fstatat(folder, ".directory", &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(last_line(run_cli({QStringLiteral("covers"), arg(root)}).out),
              "201 pastas: 0 aplicadas, 1 já em dia, 200 sem capa, 0 falharam.");

    const CliRun restored =
        run_cli({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    EXPECT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_EQ(last_line(restored.out), "1 pasta com ícone: 1 restaurada, 0 falharam.");
    for (const char* name : {"folder_icon.ico", "desktop.ini", ".directory"}) {
        EXPECT_NE(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
    ::close(folder);
    remove_inside(top);
    ::close(top);
}

// A folder that may be read but not searched cannot be listed by handle. Root enters every
// folder, so the run goes without the capabilities that let it.
TEST_F(CoversPinned, AFolderThatCannotBeEnteredIsReported) {
    cover(root / "Fechada/Dentro");
    cover(root / "Z");
    fs::permissions(root / "Fechada",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const QStringList args{QStringLiteral("covers"), arg(root)};
    const CliRun run = run_cli_held_to_permissions(args);
    fs::permissions(root / "Fechada", fs::perms::owner_all);
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Erro: ") + arg(root / "Fechada") +
                         QStringLiteral(": Não foi possível ler a pasta: Permissão negada.")))
        << run.out.toStdString();
    // Fechada/Dentro is not reached: the tree, Fechada and Z.
    EXPECT_EQ(last_line(run.out), "3 pastas: 1 aplicada, 0 já em dia, 1 sem capa, 0 falharam; 1 "
                                  "pasta não pôde ser lida.");
}

// What the Linux file managers' part leaves, a .directory.kestrix planted as a FIFO, is said by
// covers and restore --recursive as apply says it, and left; the run never waits on it.
TEST_F(CoversPinned, TheLinuxFileManagersNotesAreSaidByEveryBatch) {
    const fs::path album = root / "album";
    cover(album);
    ASSERT_EQ(::mkfifo((album / ".directory.kestrix").c_str(), 0644), 0);
    const std::string note = "Aviso: " + album.string() + ": Dolphin: '" +
                             (album / ".directory.kestrix").string() +
                             "' não é um arquivo comum; ficou como está.";
    const struct {
        QStringList args;
        const char* summary;
    } rows[] = {
        {{QStringLiteral("covers"), arg(root)},
         "2 pastas: 1 aplicada, 0 já em dia, 1 sem capa, 0 falharam."},
        {{QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)},
         "1 pasta com ícone: 1 restaurada, 0 falharam."},
    };
    for (const auto& row : rows) {
        const CliRun run = run_cli(row.args);
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(last_line(run.out), row.summary);
        EXPECT_TRUE(
            split_batch_err(run.err).rest.split(u'\n').contains(QString::fromStdString(note)))
            << run.err.toStdString();
        struct stat status {};
        ASSERT_EQ(::lstat((album / ".directory.kestrix").c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
}

// A run killed at each of its attribute writes leaves the folder for the next run to finish: that
// run applies again unless the whole installation was already in place, and leaves it whole with
// no temporary file of ours.
TEST_F(CoversPinned, ARunKilledAtAnyAttributeWriteIsFinishedByTheNext) {
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    // The staged icon, the staged desktop.ini, the folder, then each file again once in place.
    for (int write = 1; write <= 5; ++write) {
        SCOPED_TRACE(write);
        const fs::path album = root / ("album" + std::to_string(write));
        cover(album);
        if (write == 1 && ::setxattr(album.c_str(), "user.probe", "1", 1, 0) != 0) {
            GTEST_SKIP() << "this file system keeps no user attributes";
        }
        ::removexattr(album.c_str(), "user.probe");
        const CliRun killed =
            run_program(QStringLiteral("strace"),
                        {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-e"),
                         QStringLiteral("inject=fsetxattr:signal=SIGKILL:when=%1").arg(write),
                         QStringLiteral(KESTRIX_CLI), QStringLiteral("covers"), arg(album)});
        EXPECT_FALSE(killed.out.contains(QStringLiteral("já em dia"))) << "not killed";

        const CliRun next = run_cli({QStringLiteral("covers"), arg(album)});
        EXPECT_EQ(next.exit_code, 0) << next.err.toStdString();
        const std::string summary = last_line(next.out);
        EXPECT_TRUE(
            summary == "1 pasta: 1 aplicada, 0 já em dia, 0 sem capa, 0 falharam." ||
            (write == 5 && summary == "1 pasta: 0 aplicadas, 1 já em dia, 0 sem capa, 0 falharam."))
            << summary;
        EXPECT_EQ(dos_attrib(album / "folder_icon.ico"), "0x2");
        EXPECT_EQ(dos_attrib(album / "desktop.ini"), "0x6");
        EXPECT_EQ(dos_attrib(album), "0x5");
        for (const fs::directory_entry& entry : fs::directory_iterator(album)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".kestrix-")) << entry.path();
        }
        const CliRun again = run_cli({QStringLiteral("covers"), arg(album)});
        EXPECT_EQ(last_line(again.out),
                  "1 pasta: 0 aplicadas, 1 já em dia, 0 sem capa, 0 falharam.");
    }
}

// Every entry of a folder with its bytes, mode and change time: what a write, a rename, a removal
// or a change of permissions would show.
std::map<std::string, std::string> state_of(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        state[entry.path().filename().string()] =
            (entry.is_regular_file() ? read_bytes(entry.path()) : "") + "|" +
            std::to_string(status.st_mode) + "|" + std::to_string(status.st_ctim.tv_sec) + "." +
            std::to_string(status.st_ctim.tv_nsec);
    }
    return state;
}

// The process that strace's record shows stopped by SIGSTOP; 0 when none is within a minute.
pid_t stopped_process(const fs::path& record) {
    for (int round = 0; round < 600; ++round) {
        std::ifstream lines(record);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with("--- stopped by SIGSTOP ---")) {
                return static_cast<pid_t>(std::stol(line));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The run is stopped right after the Windows part's last change (strace stops it there), the
// album is swapped for a link to another user's folder that carries our icon too, and the run goes
// on: the Linux file managers' part lands in the album it holds, the other folder is left exactly
// as it was (its private .directory neither moved, rewritten nor deleted).
TEST_F(CoversPinned, AFolderSwappedForALinkBetweenTheTwoPartsKeepsTheLinuxPartInIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const fs::path album = root / "album";
    const fs::path moved = root / "album.moved";
    const fs::path victim = base / "victim";
    const struct {
        const char* name;
        QStringList args;
        const char* stop_at; // the Windows part's last call, and which one
        bool applied_before;
        bool directory_after; // whether the held album has a .directory at the end
    } rows[] = {
        {"apply",
         {QStringLiteral("apply"), arg(album), arg(base / "cover.jpg")},
         "fsetxattr:when=5",
         false,
         true},
        {"covers", {QStringLiteral("covers"), arg(album)}, "fsetxattr:when=5", false, true},
        {"restore", {QStringLiteral("restore"), arg(album)}, "unlinkat:when=3", true, false},
        {"restore --recursive",
         {QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)},
         "unlinkat:when=3",
         true,
         false},
    };
    QFile picture(arg(base / "cover.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(jpeg_bytes());
    picture.close();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cover(album);
        cover(victim);
        ASSERT_EQ(
            run_cli({QStringLiteral("apply"), arg(victim), arg(victim / "folder.jpg")}).exit_code,
            0);
        fs::permissions(victim / ".directory", fs::perms(0600));
        if (row.applied_before) {
            ASSERT_EQ(
                run_cli({QStringLiteral("apply"), arg(album), arg(album / "folder.jpg")}).exit_code,
                0);
        }
        const auto victim_before = state_of(victim);

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LeakSanitizer cannot work under ptrace, and would fail the run at its end.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        run.setProcessEnvironment(environment);
        // Only the call stopped at is traced, so strace's record says when the run stopped.
        const fs::path record = base / "strace.txt";
        fs::remove(record);
        const QString call = QString::fromLatin1(row.stop_at).section(u':', 0, 0);
        run.start(QStringLiteral("strace"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("-o"), arg(record),
                              QStringLiteral("-e"), QStringLiteral("trace=") + call,
                              QStringLiteral("-e"),
                              QStringLiteral("inject=%1:signal=SIGSTOP").arg(row.stop_at),
                              QStringLiteral(KESTRIX_CLI)} +
                      row.args);
        ASSERT_TRUE(run.waitForStarted());
        const pid_t stopped = stopped_process(record);
        ASSERT_NE(stopped, 0) << "the run did not stop";
        fs::rename(album, moved);
        fs::create_directory_symlink(victim, album);
        ::kill(stopped, SIGCONT);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

        EXPECT_EQ(state_of(victim), victim_before);
        EXPECT_EQ(fs::exists(moved / ".directory"), row.directory_after);
        EXPECT_EQ(fs::exists(moved / "folder_icon.ico"), row.directory_after);
        fs::remove(album);
        fs::remove_all(moved);
        fs::remove_all(victim);
    }
}

// What an apply killed before anything took its place leaves (its staged files) goes with the
// next restore --recursive over the tree, though the folder carries no icon of ours.
TEST_F(CoversPinned, LeftOversOfAKilledApplyGoWithTheNextRecursiveRestore) {
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const fs::path album = root / "album";
    cover(album);
    run_program(QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                 QStringLiteral("-e"), QStringLiteral("inject=fsetxattr:signal=SIGKILL:when=1"),
                 QStringLiteral(KESTRIX_CLI), QStringLiteral("apply"), arg(album),
                 arg(album / "folder.jpg")});
    const auto left_overs = [&] {
        int count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(album)) {
            count += entry.path().filename().string().starts_with(".kestrix-");
        }
        return count;
    };
    ASSERT_EQ(left_overs(), 1) << "the apply was not stopped with its icon staged";
    EXPECT_FALSE(fs::exists(album / "folder_icon.ico"));

    const CliRun run =
        run_cli({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(left_overs(), 0);
    EXPECT_TRUE(fs::exists(album / "folder.jpg"));
}

// status while the icon and a FIFO trade places, again and again (KESTRIX_FIFO_ROUNDS runs, a few
// by default): whichever it meets when, it never waits on the FIFO.
TEST_F(CoversPinned, StatusNeverWaitsOnAFifoSwappedForTheIcon) {
    const fs::path album = root / "album";
    cover(album);
    const CliRun applied = run_cli({QStringLiteral("apply"), QStringLiteral("--no-desktop"),
                                    arg(album), arg(album / "folder.jpg")});
    ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
    const fs::path icon = album / "folder_icon.ico";
    const fs::path fifo = album / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, icon.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const char* rounds_text = std::getenv("KESTRIX_FIFO_ROUNDS");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 12;
    for (int round = 1; round <= rounds; ++round) {
        QProcess status;
        status.start(QStringLiteral(KESTRIX_CLI),
                     {QStringLiteral("status"), QStringLiteral("--no-desktop"), arg(album)});
        const bool finished = status.waitForFinished(20000);
        if (!finished) {
            status.kill();
            status.waitForFinished();
        }
        EXPECT_TRUE(finished) << "status waited on the FIFO in round " << round;
        if (!finished) {
            break;
        }
    }
    done = true;
    swapper.join();
}

} // namespace
