#include "image_to_ico.h"

#include "ico_writer.h"
#include "lanczos.h"
#include "picture.h"

#include <vector>

namespace kestrix {

void image_to_ico(const std::filesystem::path& src_path, const std::filesystem::path& dst_ico) {
    std::vector<QSize> sizes;
    for (const int side : ICON_SIZES) {
        sizes.emplace_back(side, side);
    }
    // Every size from the whole picture (resampling a smaller result would blur twice), all of
    // them in one pass over it.
    write_ico_file(dst_ico, resample_lanczos(read_picture(src_path), sizes));
}

} // namespace kestrix
