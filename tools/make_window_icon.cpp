// Draws the window's own icon, a folder with a picture on it, and writes it as a Windows icon
// through the same conversion the program applies to folders.

#include "image_to_ico.h"
#include "path_text.h"
#include "picture.h"
#include "theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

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

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: make_window_icon OUTPUT.ico\n", stderr);
        return 2;
    }
    kestrix::raise_qt_allocation_limit();
    try {
        const QTemporaryDir work;
        const QString picture = work.filePath(QStringLiteral("folder_icon.png"));
        if (!work.isValid() || !draw_icon().save(picture, "PNG")) {
            std::fputs("make_window_icon: could not write the drawn picture\n", stderr);
            return 1;
        }
        kestrix::image_to_ico(kestrix::to_path(picture), argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_window_icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
