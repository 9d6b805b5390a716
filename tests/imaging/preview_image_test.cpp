#include "path_text.h"
#include "picture.h"
#include "picture_files.h"
#include "preview_image.h"
#include "random_pictures.h"
#include "reference_lanczos.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include <variant>

#include <ostream>

using kestrix::preview_image;
using kestrix::reference_resample_lanczos;

namespace {

// The preview made the plain way: a board of 16-pixel squares as large as the picture, the
// picture painted over it by Qt, the whole resampled by the plain resampler.
QImage plain_preview(const QImage& picture, QSize size) {
    QImage board(picture.size(), QImage::Format_ARGB32_Premultiplied);
    board.fill(Qt::transparent);
    QPainter painter(&board);
    for (int y = 0; y < picture.height(); y += 16) {
        for (int x = 0; x < picture.width(); x += 16) {
            const bool even = (x / 16 + y / 16) % 2 == 0;
            painter.fillRect(x, y, 16, 16, QColor(even ? 0x2a2a3a : 0x1e1e2e));
        }
    }
    painter.drawImage(0, 0, picture);
    painter.end();
    return reference_resample_lanczos(board, size);
}

struct PreviewCase {
    const char* name;
    QSize picture;
    QImage::Format format;
    QSize shown;
};

void PrintTo(const PreviewCase& row, std::ostream* out) {
    *out << row.name;
}

class PreviewImageTest : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewImageTest, MatchesBoardPaintedThenResampled) {
    const PreviewCase& row = GetParam();
    const QImage picture = random_picture(row.picture, row.format, 65537);
    const QImage preview = preview_image(picture);
    ASSERT_EQ(preview.size(), row.shown);
    EXPECT_LE(largest_difference(preview.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                 plain_preview(picture, row.shown)),
              1);
}

// Shown sizes: min(640 / w, 176 / h) times each side, truncated.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewImageTest,
    testing::Values(
        // 176 / 61 = 2.885: 83 x 2.885 = 239.5.
        PreviewCase{"enlarged_straight_alpha", {83, 61}, QImage::Format_ARGB32, {239, 176}},
        // 640 / 45 = 14.2 is the smaller ratio: 7 x 14.2 = 99.6.
        PreviewCase{
            "enlarged_premultiplied", {45, 7}, QImage::Format_ARGB32_Premultiplied, {640, 99}},
        PreviewCase{"reduced_opaque", {1301, 917}, QImage::Format_RGB32, {249, 176}},
        // Large enough to be shared among threads: 176 / 917 = 0.1919, 1301 x 0.1919 = 249.7.
        PreviewCase{"reduced_straight_alpha", {1301, 917}, QImage::Format_ARGB32, {249, 176}}),
    [](const testing::TestParamInfo<PreviewCase>& info) { return info.param.name; });

// A picture read for the preview alone (a JPEG decoded smaller, a PNG or lossy WebP streamed with
// the board laid under each row as it comes) shows within a few levels of the preview of the whole
// picture.
TEST(PreviewOfAFile, ReadForItsOwnSizeShowsAsTheWholePicture) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        QByteArray bytes;
        bool read_smaller;
    } rows[] = {
        {"jpeg", encoded(photo_picture({1800, 1200}, false, 3), "jpeg"), true},
        {"transparent png", encoded(photo_picture({1800, 1200}, true, 4), "png"), true},
        {"transparent lossy webp", webp_of(photo_picture({1800, 1200}, true, 5), 80),
         WEBP_BY_LIBWEBP},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = folder.filePath(QStringLiteral("foto"));
        write_bytes(kestrix::to_path(file), row.bytes.toStdString());
        const QImage whole = kestrix::read_raster_picture(kestrix::to_path(file));

        const kestrix::Picture picture =
            kestrix::read_picture(kestrix::to_path(file), kestrix::preview_size);

        EXPECT_EQ(!std::holds_alternative<QImage>(picture), row.read_smaller);
        EXPECT_EQ(kestrix::picture_size(picture), QSize(1800, 1200));
        const QImage preview = preview_image(picture);
        const QImage expected = preview_image(whole);
        ASSERT_EQ(preview.size(), expected.size());
        EXPECT_LE(largest_difference(preview.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                     expected.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
                  4);
    }
}

} // namespace
