#include "image_to_ico.h"

#include "ico_writer.h"
#include "lanczos.h"

#include <vector>

namespace kestrix {

// A vector has no pixels of its own to resample: each size is drawn from it, which is its full
// resolution at that size.
std::vector<QImage> picture_images(const Picture& picture, const std::vector<QSize>& sizes) {
    if (const auto* vector = std::get_if<VectorPicture>(&picture)) {
        std::vector<QImage> images;
        for (const QSize size : sizes) {
            images.push_back(vector->draw(size));
        }
        return images;
    }
    if (const auto* stream = std::get_if<PictureStream>(&picture)) {
        return stream->resample(sizes);
    }
    // Every size from the picture as decoded (resampling a smaller result would blur twice), all
    // of them in one pass over it.
    return resample_lanczos(picture_pixels(picture), sizes);
}

namespace {

std::vector<QImage> icon_images(const Picture& picture) {
    std::vector<QSize> sizes;
    for (const int side : ICON_SIZES) {
        sizes.emplace_back(side, side);
    }
    return picture_images(picture, sizes);
}

// Writes the icon and returns what the picture uses that was not drawn.
QStringList write_icon(const Picture& picture, const std::filesystem::path& dst_ico) {
    write_ico_file(dst_ico, icon_images(picture));
    return left_out_of(picture);
}

} // namespace

QSize icon_reading_size(QSize /*picture*/) {
    return {ICON_SIZES.front(), ICON_SIZES.front()};
}

QStringList image_to_ico(const std::filesystem::path& src_path,
                         const std::filesystem::path& dst_ico) {
    return write_icon(read_picture(src_path, icon_reading_size), dst_ico);
}

QStringList image_to_ico(QIODevice& source, const std::filesystem::path& src_path,
                         const std::filesystem::path& dst_ico) {
    return write_icon(read_picture(source, src_path, icon_reading_size), dst_ico);
}

QStringList image_to_ico(QIODevice& source, const std::filesystem::path& src_path,
                         QByteArray& ico) {
    const Picture picture = read_picture(source, src_path, icon_reading_size);
    ico = ico_file_bytes(icon_images(picture));
    return left_out_of(picture);
}

} // namespace kestrix
