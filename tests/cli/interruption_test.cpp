// A covers run ended by a signal, or by its reader going away, finishes the folders it began,
// begins no other, and leaves no scratch folder behind.

#include "in_temp_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

// More than covers can begin before its first folder is done, as it works on one a core: the
// signal must leave some undone.
const int FOLDERS = std::max(8, 3 * int(std::thread::hardware_concurrency()));

class Interruption : public InTempFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(path()).mkpath(QStringLiteral("tmp")));
        // Large enough that a conversion takes a good part of a second.
        QImage picture(1500, 1500, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgb(x * 7 ^ y * 3, x * y, x + y));
            }
        }
        cover = path(QStringLiteral("capa.png"));
        ASSERT_TRUE(picture.save(cover, "png", 100));
    }

    // The collection: FOLDERS folders with the same cover, none with an icon yet.
    void make_covers() {
        QDir(path(QStringLiteral("discos"))).removeRecursively();
        for (int i = 0; i < FOLDERS; ++i) {
            const QString folder = QStringLiteral("discos/%1").arg(i);
            ASSERT_TRUE(QDir(path()).mkpath(folder));
            // Links to one file, which is only read: a copy each would be 9 MB.
            std::filesystem::create_hard_link(
                QFile::encodeName(cover).toStdString(),
                QFile::encodeName(path(folder + QStringLiteral("/folder.png"))).toStdString());
        }
    }

    // The environment of a run whose scratch folders go to a folder of the test's own.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        return environment;
    }

    // The folders that got the icon; every other one must be as it was, and the run must have
    // left nothing in the temporary folder but what Qt keeps there for itself.
    int applied_and_whole() const {
        int applied = 0;
        for (int i = 0; i < FOLDERS; ++i) {
            const QDir folder(path(QStringLiteral("discos/%1").arg(i)));
            const QStringList files =
                folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            if (files.size() == 1) {
                EXPECT_EQ(files, QStringList{QStringLiteral("folder.png")});
            } else {
                EXPECT_EQ(
                    files,
                    (QStringList{QStringLiteral(".directory"), QStringLiteral("desktop.ini"),
                                 QStringLiteral("folder.png"), QStringLiteral("folder_icon.ico")}));
                ++applied;
            }
        }
        const QStringList left = QDir(path(QStringLiteral("tmp")))
                                     .entryList({QStringLiteral("kestrix*")}, QDir::AllEntries);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        return applied;
    }

    QString cover;
};

// "1 pasta", "3 pastas".
QString counted(int number, const char* one, const char* many) {
    return QString::number(number) + u' ' + QString::fromUtf8(number == 1 ? one : many);
}

TEST_F(Interruption, SignalEndsTheRunAfterTheFoldersBegun) {
    for (const int signal : {SIGINT, SIGTERM}) {
        make_covers();
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KESTRIX_CLI),
                      {QStringLiteral("covers"), path(QStringLiteral("discos"))});
        ASSERT_TRUE(process.waitForReadyRead(60000)) << signal;
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(60000)) << signal;

        // It ends the way the signal ends a program, so a calling script stops too.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << signal;
        EXPECT_EQ(process.exitCode(), signal);
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const int applied = applied_and_whole();
        EXPECT_LT(applied, FOLDERS) << signal;
        EXPECT_EQ(lines.size(), applied + 1) << lines.join(u'\n').toStdString();
        // The discs and discos itself, which has no cover.
        EXPECT_EQ(lines.last(),
                  counted(FOLDERS + 1, "pasta", "pastas") + QStringLiteral(": ") +
                      counted(applied, "aplicada", "aplicadas") +
                      QStringLiteral(", 0 já em dia, 1 sem capa, 0 falharam; interrompido, ") +
                      counted(FOLDERS - applied, "pasta ficou", "pastas ficaram") +
                      QStringLiteral(" por fazer."));
    }
}

// covers | head -1: once the reader is gone the run stops as a signal would stop it.
TEST_F(Interruption, ReaderGoneEndsTheRun) {
    make_covers();
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$0\" covers \"$1\" | head -1; exit \"${PIPESTATUS[0]}\""),
                 QStringLiteral(KESTRIX_CLI), path(QStringLiteral("discos"))});
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 128 + SIGPIPE);
    EXPECT_TRUE(shell.readAllStandardOutput().endsWith(": ícone aplicado (folder.png)\n"));
    EXPECT_LT(applied_and_whole(), FOLDERS);
}

} // namespace
