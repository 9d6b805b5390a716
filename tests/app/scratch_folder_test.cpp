// The private scratch folder of a run, and the removal of those that runs ended by force left, and
// of nothing else.

#include "failure.h"
#include "platform.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kestrix::make_scratch_folder;
using kestrix::remove_left_scratch_folders;

// The id of a process that has ended.
qint64 ended_process() {
    // Runs `true` to its end, so the number comes from a process that really existed and is gone
    // when this returns.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted());
    // Read before the wait below: once QProcess has seen the process end, processId() gives 0.
    const qint64 pid = process.processId();
    // The wait also reaps the child; an unreaped one would still hold its number and look alive.
    EXPECT_TRUE(process.waitForFinished());
    return pid;
}

// This machine's part of a process tag (the machine with its set of process numbers), and a
// process's tag on it.
QString machine() {
    const std::string tag = kestrix::platform::process_tag();
    // Keeps what stands before the first '-': a tag "ab12-345" gives "ab12".
    return QString::fromStdString(tag.substr(0, tag.find('-')));
}

// Builds the tag another process here would have, which process_tag() gives only for the caller:
// machine "ab12" and pid 345 make "ab12-345".
QString tag(qint64 pid) {
    return machine() + QStringLiteral("-%1").arg(pid);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty parent, deleted with
// its contents afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parent.isValid()); }

    // A folder in parent with the mode given and files in it, a scratch icon by default.
    QString folder(const QString& name, mode_t mode = 0700,
                   const QStringList& files = {QStringLiteral("icon-0.ico")}) {
        const QString path = parent.filePath(name);
        // mkdir fails on a name that already exists, so two table rows with the same name show up
        // as a failure here.
        EXPECT_TRUE(QDir(parent.path()).mkdir(name));
        for (const QString& file_name : files) {
            QFile file(QDir(path).filePath(file_name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("bytes");
        }
        // Set explicitly and last: the mode mkdir leaves depends on the umask, and the rows need
        // exactly 0700 or 0755.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    QTemporaryDir parent;
};

TEST_F(ScratchFolder, IsPrivateNamedAfterTheRunAndGoesWithItsFiles) {
    QString path;
    {
        // Owned inside this block so that its end destroys the folder; path is declared outside to
        // be checked afterwards.
        const std::unique_ptr<QTemporaryDir> scratch =
            make_scratch_folder(parent.path(), QStringLiteral("kestrix-cli"));
        path = scratch->path();
        EXPECT_EQ(QFileInfo(path).dir().path(), parent.path());
        // The prefix ends in '-', so a longer process number that merely begins with ours does not
        // match.
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
            QStringLiteral("kestrix-cli-%1-").arg(tag(QCoreApplication::applicationPid()))))
            << QFileInfo(path).fileName().toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file type bits, leaving the permissions to compare.
        EXPECT_EQ(status.st_mode & 0777, 0700U);
        // Left in place on purpose, so the folder is not empty when it goes. Declared after
        // scratch, the file is closed before the folder is removed.
        QFile icon(scratch->filePath(QStringLiteral("icon.ico")));
        ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // The parent named here does not exist, so creation has to throw. Only the start of the
    // message is compared, since the reason after the colon comes from elsewhere.
    try {
        (void)make_scratch_folder(parent.filePath(QStringLiteral("sumiu")),
                                  QStringLiteral("kestrix"));
        ADD_FAILURE() << "made";
    } catch (const kestrix::Failure& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Não foi possível criar uma pasta temporária "
                                                   "em '%1/sumiu': ")
                                        .arg(parent.path())))
            << error.what();
    }
}

TEST_F(ScratchFolder, OnlyOurFoldersWhoseRunIsGoneAreRemoved) {
    // Gives the removable names their number; the next one, this test's own, stands for a run
    // still going.
    const qint64 gone = ended_process();
    const qint64 alive = QCoreApplication::applicationPid();
    const QString elsewhere = folder(QStringLiteral("outra"));
    // The same process number on another machine, or in another PID namespace.
    QString other_machine = machine();
    // Changes one character so that the result differs from our machine part whatever it was:
    // "a3f" becomes "03f", and "03f" becomes "13f".
    other_machine[0] = other_machine[0] == u'0' ? u'1' : u'0';
    // Carries this running test's tag while its folder carries the ended process's, and the row
    // still expects removal: the folder's tag decides, not the file's.
    const QString staged = QString::fromStdString(".kestrix-" + kestrix::platform::process_tag() +
                                                  "-0123456789abcdef.tmp");
    // Each row that stays departs from a removable one in a single respect, such as the number,
    // the mode, one extra file or a suffix of five characters instead of six, so a failure points
    // to the rule that broke. Keep that when adding rows, and keep names unique.
    const struct {
        const char* what;
        QString name;
        mode_t mode;
        QStringList files;
        bool removed;
    } rows[] = {
        {"kestrix-cli, process gone",
         QStringLiteral("kestrix-cli-%1-aB3xYz").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico"), QStringLiteral("icon-12.ico")},
         true},
        {"window, process gone",
         QStringLiteral("kestrix-%1-Qq9Zz0").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico")},
         true},
        {"empty, process gone",
         QStringLiteral("kestrix-cli-%1-eE1xYz").arg(tag(gone)),
         0700,
         {},
         true},
        {"a write stopped inside",
         QStringLiteral("kestrix-cli-%1-sT0pYz").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico"), staged},
         true},
        {"process running",
         QStringLiteral("kestrix-cli-%1-aB3xYz").arg(tag(alive)),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
        {"another machine or PID namespace",
         QStringLiteral("kestrix-cli-%1-%2-aB3xYz").arg(other_machine).arg(gone),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
        {"no machine in the name",
         QStringLiteral("kestrix-cli-%1-nM4xYz").arg(gone),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
        {"older kestrix-cli, no process in the name",
         QStringLiteral("kestrix-cli-Ab12Cd"),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
        {"others may enter",
         QStringLiteral("kestrix-cli-%1-cD4xYz").arg(tag(gone)),
         0755,
         {QStringLiteral("icon-0.ico")},
         false},
        {"the user's own file inside",
         QStringLiteral("kestrix-cli-%1-uS3rYz").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico"), QStringLiteral("notas.txt")},
         false},
        {"another program's",
         QStringLiteral("outro-%1-aB3xYz").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
        {"name not ours",
         QStringLiteral("kestrix-cli-%1-curto").arg(tag(gone)),
         0700,
         {QStringLiteral("icon-0.ico")},
         false},
    };
    // All the folders exist before the one removal call, so removable and kept ones are met side
    // by side in the same pass.
    for (const auto& row : rows) {
        folder(row.name, row.mode, row.files);
    }
    // A folder inside one of ours, a link under a name of ours, and another user's folder.
    const QString nested = folder(QStringLiteral("kestrix-cli-%1-nE5tYz").arg(tag(gone)));
    // Made by hand because folder() creates plain files only.
    ASSERT_TRUE(QDir(nested).mkdir(QStringLiteral("dentro")));
    const QString link = parent.filePath(QStringLiteral("kestrix-cli-%1-eF5xYz").arg(tag(gone)));
    // Name and target owner would pass; following the link would cost the icon in the folder it
    // points to.
    ASSERT_TRUE(QFile::link(elsewhere, link));
    const QString foreign = folder(QStringLiteral("kestrix-cli-%1-gH6xYz").arg(tag(gone)));
    // Giving a file away needs root, so for an ordinary user the test fails here, before anything
    // is removed.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    // A file of another user among our own.
    const QString lodger = folder(QStringLiteral("kestrix-cli-%1-lD7xYz").arg(tag(gone)));
    // Only the file changes owner. The folder is still ours, so permissions would not prevent
    // deletion; the file's owner has to be looked at.
    ASSERT_EQ(
        ::chown(QFile::encodeName(QDir(lodger).filePath(QStringLiteral("icon-0.ico"))).constData(),
                65534, 65534),
        0);

    remove_left_scratch_folders(parent.path());

    for (const auto& row : rows) {
        const QString path = parent.filePath(row.name);
        // The two must be opposites: a folder expected to be removed must not exist, and the
        // reverse.
        EXPECT_NE(QFileInfo::exists(path), row.removed) << row.what;
        // A kept folder must keep every file. With icon-0.ico beside notas.txt, deleting the icon
        // before noticing the other file would fail here, so contents have to be judged before the
        // first deletion.
        if (!row.removed) {
            for (const QString& file : row.files) {
                EXPECT_TRUE(QFileInfo::exists(QDir(path).filePath(file)))
                    << row.what << ": " << file.toStdString();
            }
        }
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(nested).filePath(QStringLiteral("icon-0.ico"))));
    EXPECT_TRUE(QFileInfo::exists(foreign)) << "another user's";
    EXPECT_TRUE(QFileInfo::exists(QDir(lodger).filePath(QStringLiteral("icon-0.ico"))));
    // Asks about the link itself; exists() would follow it and answer for its target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("icon-0.ico"))));
}

// A kestrix-cli converting in another PID namespace that shares the temporary folder: its process
// numbers mean nothing here, so its live scratch folder stays. As root, with unshare and strace
// (which holds the run while its icon is written).
TEST_F(ScratchFolder, ALiveRunInAnotherPidNamespaceKeepsItsFolder) {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        GTEST_SKIP() << "needs root, unshare and strace";
    }
    // Kept apart from parent, so the only thing the run puts under parent is its temporary work.
    QTemporaryDir collection;
    ASSERT_TRUE(QDir(collection.path()).mkdir(QStringLiteral("album")));
    QImage cover(16, 16, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before being saved.
    cover.fill(Qt::darkGreen);
    ASSERT_TRUE(cover.save(collection.filePath(QStringLiteral("album/folder.png")), "PNG"));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the run put its scratch folder in parent, where this test looks for it and calls the
    // removal.
    environment.insert(QStringLiteral("TMPDIR"), parent.path());
    // The leak checker of a sanitized build cannot work under strace, and would fail the run.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    run.setProcessEnvironment(environment);
    // unshare puts only its children in the new PID namespace, hence --fork. strace then delays
    // entry to the first fsync by 3000000 microseconds, 3 seconds, with the staged file already
    // there; its own output goes to /dev/null, away from the run's messages.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--"),
               QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-o"),
               QStringLiteral("/dev/null"), QStringLiteral("-e"),
               QStringLiteral("inject=fsync:delay_enter=3000000:when=1"),
               QStringLiteral(KESTRIX_CLI), QStringLiteral("covers"), collection.path()});
    // Its folder, once the icon is being written in it.
    const auto live_folder = [&]() -> QString {
        for (const QString& name :
             QDir(parent.path()).entryList({QStringLiteral("kestrix-cli-*")}, QDir::Dirs)) {
            const QString path = parent.filePath(name);
            // The staged file's name begins with a dot, so without QDir::Hidden it would not be
            // listed and the wait would run out.
            if (!QDir(path)
                     .entryList({QStringLiteral(".kestrix-*.tmp")}, QDir::Files | QDir::Hidden)
                     .isEmpty()) {
                return path;
            }
        }
        return {};
    };
    // A steady clock, so a change of the system time neither shortens nor stretches the limit.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling every 5 ms leaves nearly all of the 3 second hold for the removal below.
    while (live_folder().isEmpty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Looked up again because the loop also ends when time runs out; an empty path then stops the
    // test.
    const QString live = live_folder();
    ASSERT_FALSE(live.isEmpty()) << "the run never wrote its icon";

    // Runs while the other process is still held in its write, the moment at which a wrong removal
    // would do harm.
    remove_left_scratch_folders(parent.path());

    EXPECT_TRUE(QFileInfo::exists(live));
    // The limit has to outlast the 3 second hold as well as the conversion itself.
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // The folder surviving is not enough: the run must also finish its work from it and leave the
    // icon in the album.
    EXPECT_TRUE(QFileInfo::exists(collection.filePath(QStringLiteral("album/folder_icon.ico"))));
}

} // namespace
