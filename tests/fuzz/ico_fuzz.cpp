// ICO bytes through the entry reader and the program's reading of an icon file: every entry lies
// inside the file and is sized from its own header, the largest first; the picture read is one
// of those entries, decoded alone, at the size its header declares (the size the memory limit
// was checked against before decoding); and a file is installed as it is (is_icon_file) exactly
// when it reads.

#include "failure.h"
#include "fuzz_target.h"
#include "icon_entries.h"
#include "path_text.h"
#include "picture.h"
#include "qt_program.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

qint64 area(QSize size) {
    return qint64(size.width()) * size.height();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_qt_program();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto entries = kestrix::icon_entries(buffer);
    if (!entries) {
        return 0;
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const kestrix::IconEntry& entry = (*entries)[i];
        require(!entry.size.isEmpty(), "an entry has a size");
        require(entry.offset >= 0 && entry.length >= 0 &&
                    entry.offset + entry.length <= bytes.size(),
                "an entry lies inside the file");
        require(i == 0 || area(entry.size) <= area((*entries)[i - 1].size), "largest first");
    }

    static const QTemporaryDir scratch;
    require(scratch.isValid(), "a scratch folder can be made");
    const QString name = scratch.filePath(QStringLiteral("icon.ico"));
    QFile file(name);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(bytes) == bytes.size(),
            "the icon can be written");
    file.close();
    const std::filesystem::path path = kestrix::to_path(name);
    QImage picture;
    try {
        picture = kestrix::read_raster_picture(path);
    } catch (const kestrix::Failure&) {
    }
    try {
        require(kestrix::is_icon_file(buffer, path) == !picture.isNull(),
                "an icon is installed as it is exactly when it reads");
    } catch (const kestrix::Failure&) {
        require(picture.isNull(), "an icon refused as too large does not read either");
    }
    require(picture.isNull() || std::any_of(entries->begin(), entries->end(),
                                            [&](const kestrix::IconEntry& entry) {
                                                return entry.size == picture.size();
                                            }),
            "the picture read is an entry at the size its header declares");
    return 0;
}
