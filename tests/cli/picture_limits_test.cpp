// Pictures that would cost their reader more memory or time than any real one, or crash it,
// through the real kestrix-cli: each ends by itself at its worker's limit with one clear line, and
// nothing else is held up or changed.

#include "cli_run.h"
#include "failure.h"
#include "hostile_pictures.h"
#include "path_text.h"
#include "picture_bytes.h"
#include "qt_test_files.h"
#include "temp_folder.h"
#include "wine.h"

#include <gtest/gtest.h>
#include <QImage>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Hostile {
    const char* what;
    const char* file;
    QByteArray bytes;
    QStringList settings; // the worker's limits, small so the tests stay fast, and test hooks
    QString reason;
    bool system_memory_limit = false; // held by the system's limit alone, no earlier check
};

// GoogleTest names the row by what it is, not by its bytes.
void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.what;
}

QByteArray ordinary_png() {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "png");
}

std::vector<Hostile> hostile_pictures() {
    const QString time = QStringLiteral("a imagem levou mais de 1 s para ser desenhada");
    const QString memory =
        QStringLiteral("a imagem precisa de mais memória do que o limite de 1 GiB");
    // Seconds of work, not minutes: a second's limit keeps a margin on a fast machine (the
    // 500 scans took 1.8 s on a 2026 server core).
    const QStringList quick{QStringLiteral("KESTRIX_WORKER_SECONDS=1"),
                            QStringLiteral("KESTRIX_WORKER_MEMORY_MIB=2048")};
    // Room for the program itself, also where the limit is on its address space.
    const QStringList small{QStringLiteral("KESTRIX_WORKER_MEMORY_MIB=1024")};
    return {
        // Named as a cover of another format: the content is what counts.
        {"dashed stroke within the dash bound", "cover.jpg", dashed_svg(2500, "0.7"), quick, time},
        {"progressive JPEG, 500 empty scans", "cover.jpg", progressive_jpeg(8192, 500), quick,
         time},
        {"progressive JPEG, 501 empty scans", "cover.jpg", progressive_jpeg(64, 501), quick,
         QStringLiteral("o arquivo JPEG tem 501 varreduras, mais que o limite de 500")},
        {"interlaced 16-bit PNG of 16384 x 16384", "cover.png", sixteen_bit_png(16384, true), small,
         memory},
        {"interlaced 16-bit PNG of 11585 x 11585", "cover.png", sixteen_bit_png(11585, true), small,
         memory},
        // Streamed, it holds a few rows whatever its size, and says where its data ends.
        {"16-bit PNG of 16384 x 16384", "cover.png", sixteen_bit_png(16384), small,
         QStringLiteral("os dados do PNG estão corrompidos (IDAT stream too short)")},
        // The icon's directory hides what its entry costs: the memory limit itself holds.
        {"16-bit PNG of 16384 x 16384 in an icon", "cover.png",
         icon_holding(sixteen_bit_png(16384)), small, memory, true},
        {"worker that crashes",
         "front.png",
         ordinary_png(),
         {QStringLiteral("KESTRIX_WORKER_CRASH_TEST=front.png")},
         QStringLiteral("a leitura da imagem terminou de forma inesperada")},
    };
}

QProcessEnvironment with(const QStringList& settings) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : settings) {
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    return environment;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(kestrix::utf8_text(entry.path().filename()));
    }
    return names;
}

QString arg(const fs::path& path) {
    return kestrix::to_qstring(path);
}

class PictureLimits : public ::testing::TestWithParam<Hostile> {
protected:
    // Wine keeps a job object's process memory limit without holding a process to it.
    void SetUp() override {
        if (GetParam().system_memory_limit && running_under_wine()) {
            GTEST_SKIP() << "Wine does not hold a process to its job's memory limit";
        }
    }

    fs::path folder_with_picture(const fs::path& name, const char* file, const QByteArray& bytes) {
        fs::create_directories(temp.path() / name);
        write_bytes(arg(temp.path() / name / file), bytes);
        return temp.path() / name;
    }

    QString failure_line(const Hostile& hostile) const {
        return QStringLiteral("Não foi possível ler a imagem '%1': %2")
            .arg(QString::fromUtf8(hostile.file), hostile.reason);
    }

    TempFolder temp;
};

TEST_P(PictureLimits, ConvertSaysWhyAndWritesNoIcon) {
    const Hostile& hostile = GetParam();
    const fs::path folder = folder_with_picture("solta", hostile.file, hostile.bytes);
    const CliRun run = run_program(
        QStringLiteral(KESTRIX_CLI),
        {QStringLiteral("convert"), arg(folder / hostile.file), arg(temp.path() / "icone.ico")}, {},
        with(hostile.settings));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QStringLiteral("Erro: ") + failure_line(hostile) + u'\n');
    EXPECT_FALSE(fs::exists(temp.path() / "icone.ico"));
}

TEST_P(PictureLimits, ApplySaysWhyAndLeavesTheFolder) {
    const Hostile& hostile = GetParam();
    const fs::path folder = folder_with_picture("Pasta", hostile.file, hostile.bytes);
    const CliRun run = run_program(QStringLiteral(KESTRIX_CLI),
                                   {QStringLiteral("apply"), QStringLiteral("--no-desktop"),
                                    arg(folder), arg(folder / hostile.file)},
                                   {}, with(hostile.settings));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, QStringLiteral("Erro: ") + failure_line(hostile) + u'\n');
    EXPECT_EQ(names_in(folder), std::vector<std::string>{hostile.file});
}

// The picture between two good ones, the batch's threads and its memory budget shared with them.
TEST_P(PictureLimits, CoversFinishesTheOtherFolders) {
    const Hostile& hostile = GetParam();
    folder_with_picture("A", "cover.png", ordinary_png());
    const fs::path bad = folder_with_picture("B", hostile.file, hostile.bytes);
    folder_with_picture("C", "folder.png", ordinary_png());
    const CliRun run =
        run_program(QStringLiteral(KESTRIX_CLI),
                    {QStringLiteral("covers"), QStringLiteral("--no-desktop"), arg(temp.path())},
                    {}, with(hostile.settings));
    EXPECT_EQ(run.exit_code, 1);
    // The temporary folder holding A, B and C has no cover.
    EXPECT_TRUE(run.out.contains(QStringLiteral("4 pastas: 2 aplicadas, 0 já em dia, 1 sem capa, "
                                                "1 falhou.")))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Erro: ") + arg(bad) + QStringLiteral(": ") +
                                 failure_line(hostile)))
        << run.err.toStdString();
    EXPECT_EQ(names_in(bad), std::vector<std::string>{hostile.file});
    EXPECT_TRUE(fs::exists(temp.path() / "A" / "folder_icon.ico"));
    EXPECT_TRUE(fs::exists(temp.path() / "C" / "folder_icon.ico"));
}

// Past the dash bound a stroke is drawn solid, announced, well within the limits.
TEST(PictureLimitsDashes, StrokesPastTheBoundAreDrawnSolidAndAnnounced) {
    TempFolder temp;
    for (const int lines : {400, 2500}) {
        const fs::path picture = temp.path() / ("tracejado" + std::to_string(lines) + ".svg");
        write_bytes(arg(picture), dashed_svg(lines));
        const fs::path icon = temp.path() / "icone.ico";
        const CliRun run = run_program(QStringLiteral(KESTRIX_CLI),
                                       {QStringLiteral("convert"), arg(picture), arg(icon)});
        EXPECT_EQ(run.exit_code, 0) << lines << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("stroke-dasharray"))) << run.err.toStdString();
        EXPECT_TRUE(fs::exists(icon)) << lines;
        fs::remove(icon);
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, PictureLimits, ::testing::ValuesIn(hostile_pictures()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
