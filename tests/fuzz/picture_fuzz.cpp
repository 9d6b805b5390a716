// Picture bytes as the program reads a file: decoded, or kept as the vector an SVG is, and
// converted to the six icon sizes. A refusal with a reason is an answer; a crash, a hang, a
// runaway allocation or an icon that lacks a size is a finding.

#include "failure.h"
#include "fuzz_target.h"
#include "icon_entries.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "qt_program.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

bool holds_every_size(const QString& icon) {
    QFile file(icon);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const auto entries = kestrix::icon_entries(file);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_qt_program();
    static const QTemporaryDir scratch;
    require(scratch.isValid(), "a scratch folder can be made");
    const QString picture = scratch.filePath(QStringLiteral("picture"));
    const QString icon = scratch.filePath(QStringLiteral("icon.ico"));
    QFile file(picture);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
            "the picture can be written");
    file.close();
    try {
        kestrix::image_to_ico(kestrix::to_path(picture), kestrix::to_path(icon));
    } catch (const kestrix::Failure&) {
        return 0;
    }
    require(holds_every_size(icon), "the icon holds the six sizes, largest first");
    QFile::remove(icon);
    return 0;
}
