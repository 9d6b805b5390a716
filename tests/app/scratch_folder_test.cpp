// The private scratch folder of a run, and the removal of those that runs ended by force left.

#include "failure.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kestrix::make_scratch_folder;
using kestrix::remove_left_scratch_folders;

// The id of a process that has ended.
qint64 ended_process() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    EXPECT_TRUE(process.waitForFinished());
    return pid;
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parent.isValid()); }

    // A folder in parent with the mode given and a file in it.
    QString folder(const QString& name, mode_t mode = 0700) {
        const QString path = parent.filePath(name);
        EXPECT_TRUE(QDir(parent.path()).mkdir(name));
        QFile file(QDir(path).filePath(QStringLiteral("icon-0.ico")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    QTemporaryDir parent;
};

TEST_F(ScratchFolder, IsPrivateNamedAfterTheRunAndGoesWithItsFiles) {
    QString path;
    {
        const std::unique_ptr<QTemporaryDir> scratch =
            make_scratch_folder(parent.path(), QStringLiteral("kestrix-cli"));
        path = scratch->path();
        EXPECT_EQ(QFileInfo(path).dir().path(), parent.path());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
            QStringLiteral("kestrix-cli-%1-").arg(QCoreApplication::applicationPid())));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700U);
        QFile icon(scratch->filePath(QStringLiteral("icon.ico")));
        ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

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
    const qint64 gone = ended_process();
    const qint64 alive = QCoreApplication::applicationPid();
    const QString elsewhere = folder(QStringLiteral("outra"));
    const struct {
        const char* what;
        QString name;
        mode_t mode;
        bool removed;
    } rows[] = {
        {"kestrix-cli, process gone", QStringLiteral("kestrix-cli-%1-aB3xYz").arg(gone), 0700,
         true},
        {"window, process gone", QStringLiteral("kestrix-%1-Qq9Zz0").arg(gone), 0700, true},
        {"process running", QStringLiteral("kestrix-cli-%1-aB3xYz").arg(alive), 0700, false},
        {"others may enter", QStringLiteral("kestrix-cli-%1-cD4xYz").arg(gone), 0755, false},
        {"another program's", QStringLiteral("outro-%1-aB3xYz").arg(gone), 0700, false},
        {"name not ours", QStringLiteral("kestrix-cli-%1-curto").arg(gone), 0700, false},
        {"older kestrix-cli, new", QStringLiteral("kestrix-cli-Ab12Cd"), 0700, false},
    };
    for (const auto& row : rows) {
        folder(row.name, row.mode);
    }
    // An older kestrix-cli's folder two days old, a link under a name of ours, and another user's
    // folder.
    const QString old = folder(QStringLiteral("kestrix-cli-Zz98Yx"));
    const std::filesystem::path old_path(QFile::encodeName(old).toStdString());
    std::filesystem::last_write_time(old_path, std::filesystem::last_write_time(old_path) -
                                                   std::chrono::hours(48));
    const QString link = parent.filePath(QStringLiteral("kestrix-cli-%1-eF5xYz").arg(gone));
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const QString foreign = folder(QStringLiteral("kestrix-cli-%1-gH6xYz").arg(gone));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);

    remove_left_scratch_folders(parent.path());

    for (const auto& row : rows) {
        EXPECT_NE(QFileInfo::exists(parent.filePath(row.name)), row.removed) << row.what;
    }
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(foreign)) << "another user's";
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("icon-0.ico"))));
}

} // namespace
