// The picture worker as both faces use it: icons and previews come back whole, a worker that
// crashes or is stopped costs its picture alone, and every picture of the fuzz corpora ends in an
// icon with the six sizes or a reason, read in the worker.

#include "failure.h"
#include "icon_entries.h"
#include "image_to_ico.h"
#include "in_temp_folder.h"
#include "path_text.h"
#include "picture.h"
#include "picture_bytes.h"
#include "picture_worker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <optional>
#include <string>

namespace {

using kestrix::Failure;
using kestrix::PictureWorker;

bool holds_every_size(const QByteArray& icon) {
    QBuffer buffer;
    buffer.setData(icon);
    buffer.open(QIODevice::ReadOnly);
    const auto entries = kestrix::icon_entries(buffer);
    if (!entries || entries->size() != kestrix::ICON_SIZES.size()) {
        return false;
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const int side = kestrix::ICON_SIZES[i];
        if ((*entries)[i].size != QSize(side, side)) {
            return false;
        }
    }
    return true;
}

class PictureWorkerTest : public InTempFolder {
protected:
    QString picture(const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return write_bytes(path(name), encoded(image, "png"));
    }

    // The worker's failure for the picture, or "" when it made an icon.
    static std::string failure_of(PictureWorker& worker, const QString& name) {
        QFile file;
        kestrix::open_picture(file, kestrix::to_path(name));
        try {
            EXPECT_TRUE(holds_every_size(worker.icon(file, kestrix::to_path(name)).ico));
        } catch (const Failure& failure) {
            return failure.what();
        } catch (const kestrix::ReadingStopped& stopped) {
            return stopped.what();
        }
        return {};
    }
};

TEST_F(PictureWorkerTest, PreviewComesBackWithThePicturesSize) {
    const QString name = picture(QStringLiteral("largo.png"), {1280, 352}, Qt::red);
    QFile file;
    kestrix::open_picture(file, kestrix::to_path(name));
    PictureWorker worker;
    const kestrix::PreviewPicture preview =
        worker.preview(file, kestrix::to_path(name), QSize(640, 176));
    EXPECT_EQ(preview.size, QSize(1280, 352));
    ASSERT_EQ(preview.shown, QSize(640, 176));
    ASSERT_EQ(preview.pixels.size(), 640 * 176 * 4);
    const QRgb middle =
        qFromUnaligned<QRgb>(preview.pixels.constData() + (88 * 640 + 320) * sizeof(QRgb));
    EXPECT_EQ(middle, qRgb(255, 0, 0));
    EXPECT_TRUE(preview.left_out.isEmpty());
}

// A preview larger than the box asked for is a worker gone wrong, never pixels to show.
TEST_F(PictureWorkerTest, PreviewPastItsBoxIsRefused) {
    const QString name = picture(QStringLiteral("largo.png"), {1280, 352}, Qt::red);
    QFile file;
    kestrix::open_picture(file, kestrix::to_path(name));
    PictureWorker worker;
    try {
        static_cast<void>(worker.preview(file, kestrix::to_path(name), QSize(639, 176)));
        FAIL() << "a preview of 640 × 176 came back for a box of 639 × 176";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Não foi possível ler a imagem 'largo.png': a leitura da "
                                     "imagem terminou de forma inesperada");
    }
}

// One worker for many pictures: the one that crashes it fails alone, the next starts it anew.
TEST_F(PictureWorkerTest, CrashCostsItsPictureAlone) {
    const QString first = picture(QStringLiteral("um.png"), {30, 20}, Qt::blue);
    const QString crashing = picture(QStringLiteral("quebra.png"), {30, 20}, Qt::blue);
    const QString last = picture(QStringLiteral("tres.png"), {30, 20}, Qt::blue);
    qputenv("KESTRIX_WORKER_CRASH_TEST", "quebra.png");
    PictureWorker worker;
    EXPECT_EQ(failure_of(worker, first), "");
    EXPECT_EQ(failure_of(worker, crashing),
              "Não foi possível ler a imagem 'quebra.png': a leitura da imagem terminou de forma "
              "inesperada");
    EXPECT_EQ(failure_of(worker, last), "");
    qunsetenv("KESTRIX_WORKER_CRASH_TEST");
}

// What the program needs to know of a picture before converting it, told by the worker: whether
// an ".ico" is an icon file installed as it is, and what its decoding will hold.
TEST_F(PictureWorkerTest, IconFilesAndDecodingCostsAreToldByTheWorker) {
    QImage square(48, 48, QImage::Format_ARGB32);
    square.fill(Qt::green);
    QImage wide(30, 20, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    QImage deep(9, 4, QImage::Format_RGBA64);
    deep.fill(Qt::darkCyan);
    const struct {
        const char* name;
        QByteArray bytes;
        bool icon_file;
        std::optional<qint64> cost;
    } rows[] = {
        {"icone.ico", encoded(square, "ico"), true, 48 * 48 * 4},
        // A PNG by another name is converted, never installed as it is.
        {"png.ico", encoded(wide, "png"), false, 30 * 20 * 4},
        // 16 bits a channel, then the 32-bit copy.
        {"fundo.png", encoded(deep, "png"), false, 9 * 4 * (8 + 4)},
        {"desenho.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'/>", false,
         std::nullopt},
        {"texto.ico", "just text", false, std::nullopt},
    };
    PictureWorker worker;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = write_bytes(path(QString::fromLatin1(row.name)), row.bytes);
        QFile file;
        kestrix::open_picture(file, kestrix::to_path(name));
        EXPECT_EQ(worker.is_icon_file(file, kestrix::to_path(name)), row.icon_file);
        EXPECT_EQ(worker.decoding_cost(file, kestrix::to_path(name)), row.cost);
    }
}

TEST_F(PictureWorkerTest, StopEndsTheReadingAtOnce) {
    const QString name = picture(QStringLiteral("foto.png"), {30, 20}, Qt::blue);
    PictureWorker worker([] { return true; });
    EXPECT_EQ(failure_of(worker, name), "Interrompido antes de alterar a pasta.");
}

// Each picture's processor time counts from what its long-lived worker has used before it, in
// the system's ticks (100 ns on Windows, microseconds for Linux's usage), never past a signed
// 64-bit count, which is what Windows takes.
TEST(ProcessorTimeLimit, IsWhatWasUsedAndThePicturesSeconds) {
    constexpr std::uint64_t MOST = 9'223'372'036'854'775'807;
    const struct {
        std::uint64_t used;
        int seconds;
        std::uint64_t ticks_per_second;
        std::uint64_t limit;
    } rows[] = {
        {0, 30, 10'000'000, 300'000'000},          {25'800'000, 30, 10'000'000, 325'800'000},
        {1'500'000, 2, 1'000'000, 3'500'000},      {MOST - 5, 30, 10'000'000, MOST},
        {18'446'744'073'709'551'615U, 1, 1, MOST},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kestrix::processor_time_limit(row.used, row.seconds, row.ticks_per_second),
                  row.limit)
            << row.used;
    }
}

// The fuzzers find what crashes or hangs a decoder in-process; here their corpora are read as the
// program reads them.
TEST_F(PictureWorkerTest, CorpusPicturesEndInAnIconOrAReason) {
    PictureWorker worker;
    int read = 0;
    for (const char* target : {"picture", "ico", "svg"}) {
        const QDir corpus(QStringLiteral(KESTRIX_CORPUS "/") + QString::fromLatin1(target));
        for (const QString& name : corpus.entryList(QDir::Files, QDir::Name)) {
            SCOPED_TRACE(name.toStdString());
            const std::string failure = failure_of(worker, corpus.filePath(name));
            EXPECT_TRUE(failure.empty() || failure.find("imagem") != std::string::npos ||
                        failure.find("SVG") != std::string::npos)
                << failure;
            ++read;
        }
    }
    EXPECT_GT(read, 10);
}

} // namespace
