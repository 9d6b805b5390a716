#include "folder/image_to_ico.h"

#include "folder/ico_writer.h"
#include "folder/lanczos.h"
#include "folder/picture.h"

#include <vector>

namespace kestrix {

void image_to_ico(const QString& src_path, const QString& dst_ico) {
    const QImage picture = read_picture(src_path);
    std::vector<QImage> images;
    images.reserve(ICON_SIZES.size());
    for (const int side : ICON_SIZES) {
        // Always from the whole picture: resampling a smaller result would blur twice.
        images.push_back(resample_lanczos(picture, QSize(side, side)));
    }
    write_ico_file(dst_ico, images);
}

} // namespace kestrix
