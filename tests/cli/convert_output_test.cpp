// convert's output in a folder others may write to (as /tmp): a link made at the output's name,
// before the run or while the icon is being written, is replaced by the icon, and the file it
// pointed to is left as it was. POSIX only: Wine makes no links.

#include "cli_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool staged_file_in(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".kestrix-") && name.ends_with(".tmp")) {
            return true;
        }
    }
    return false;
}

TEST(ConvertOutput, ALinkAtTheOutputIsReplacedNeverWrittenThrough) {
    const bool traced = !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "link made while the icon is written" : "link made before the run");
        if (during && !traced) {
            GTEST_SKIP() << "strace is not installed";
        }
        TempFolder temp;
        const fs::path shared = temp.path() / "tmp";
        fs::create_directories(shared);
        const fs::path picture = temp.path() / "foto.png";
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
        const fs::path victim = temp.path() / "privado.txt";
        write_bytes(victim, "the victim's own file");
        const fs::path out = shared / "saida.ico";
        const QStringList convert{QStringLiteral("convert"),
                                  QString::fromStdString(picture.string()),
                                  QString::fromStdString(out.string())};

        QProcess run;
        if (during) {
            // The leak checker of a sanitized build cannot work under strace, and would fail the
            // run.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            run.setProcessEnvironment(environment);
            // The staged icon's flush waits a second, while the link is made.
            run.start(QStringLiteral("strace"),
                      QStringList{QStringLiteral("-f"), QStringLiteral("-o"),
                                  QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                  QStringLiteral("inject=fsync:delay_enter=1000000:when=1"),
                                  QStringLiteral(KESTRIX_CLI)} +
                          convert);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!staged_file_in(shared) && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(staged_file_in(shared)) << "the icon was never staged beside its name";
            fs::create_symlink(victim, out);
        } else {
            fs::create_symlink(victim, out);
            run.start(QStringLiteral(KESTRIX_CLI), convert);
        }
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(read_bytes(victim), "the victim's own file");
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(QImageReader(QString::fromStdString(out.string()), "ico").imageCount(), 6);
        EXPECT_FALSE(staged_file_in(shared));
    }
}

} // namespace
