// Draws the program's own icon, a folder with a picture on it, and writes it as the window's
// Windows icon and as the desktop's hicolor PNGs, every size resampled by the same Lanczos filter
// the program applies to pictures.

#include "ico_writer.h"
#include "image_to_ico.h"
#include "lanczos.h"
#include "theme.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

QImage draw_icon() {
    using namespace kestrix;

    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The folder: its back with the tab, then the lighter front.
    painter.setBrush(ACCENT_DARK);
    painter.drawRoundedRect(QRectF(16, 30, 100, 48), 14, 14);
    painter.drawRoundedRect(QRectF(16, 50, 224, 178), 18, 18);
    painter.setBrush(ACCENT);
    painter.drawRoundedRect(QRectF(16, 86, 224, 142), 18, 18);
    painter.setBrush(ACCENT_GLOW);
    painter.drawRect(QRectF(34, 86, 188, 5));

    // The picture on the folder: a frame, a night sky, a hill and a sun.
    const QRectF frame(66, 110, 124, 96);
    painter.setBrush(TEXT);
    painter.drawRoundedRect(frame, 8, 8);
    const QRectF sky = frame.adjusted(9, 9, -9, -9);
    painter.setBrush(SURFACE2);
    painter.drawRect(sky);
    painter.setBrush(AMBER);
    painter.drawEllipse(QPointF(sky.right() - 24, sky.top() + 20), 11, 11);
    QPainterPath hill;
    hill.moveTo(sky.bottomLeft());
    hill.lineTo(sky.left() + 36, sky.top() + 30);
    hill.lineTo(sky.left() + 62, sky.top() + 54);
    hill.lineTo(sky.left() + 78, sky.top() + 40);
    hill.lineTo(sky.bottomRight());
    hill.closeSubpath();
    painter.setBrush(ACCENT_GLOW);
    painter.drawPath(hill);
    return image;
}

// Each image as NxN/apps/NAME.png below the hicolor theme's root, as the desktop looks them up.
void write_hicolor_pngs(const QDir& root, const QString& name, const std::vector<QImage>& images) {
    for (const QImage& image : images) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(image.width());
        if (!root.mkpath(folder) ||
            !image.save(root.filePath(folder + u'/' + name + QStringLiteral(".png")), "PNG")) {
            throw std::runtime_error("could not write the " + folder.toStdString() + " icon");
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: make_window_icon OUTPUT.ico HICOLOR_DIR NAME\n", stderr);
        return 2;
    }
    try {
        std::vector<QSize> sizes;
        for (const int side : kestrix::ICON_SIZES) {
            sizes.emplace_back(side, side);
        }
        const std::vector<QImage> images = kestrix::resample_lanczos(draw_icon(), sizes);
        kestrix::write_ico_file(argv[1], images);
        write_hicolor_pngs(QDir(QString::fromLocal8Bit(argv[2])), QString::fromLocal8Bit(argv[3]),
                           images);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_window_icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
