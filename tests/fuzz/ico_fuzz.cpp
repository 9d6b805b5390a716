// ICO bytes through the entry reader: every entry lies inside the file and is sized from its own
// header, the largest comes first, and the chosen one, cut out alone, decodes to exactly the size
// its header declares: that size is what the memory limit is checked against before decoding.

#include "fuzz_target.h"
#include "icon_entries.h"
#include "qt_program.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

// The program's limit on a decoded picture.
constexpr qint64 MAX_RGBA_BYTES = qint64(1) << 30;

qint64 area(QSize size) {
    return qint64(size.width()) * size.height();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_qt_program();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const auto entries = kestrix::icon_entries(file);
    if (!entries || entries->empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const kestrix::IconEntry& entry = (*entries)[i];
        require(!entry.size.isEmpty(), "an entry has a size");
        require(entry.offset >= 0 && entry.length >= 0 && entry.offset + entry.length <= bytes.size(),
                "an entry lies inside the file");
        require(i == 0 || area(entry.size) <= area((*entries)[i - 1].size), "largest first");
    }
    const kestrix::IconEntry& chosen = entries->front();
    if (area(chosen.size) > MAX_RGBA_BYTES / 4) {
        return 0;
    }
    auto [entry_bytes, format] = kestrix::icon_entry_file(file, chosen);
    QBuffer entry_file(&entry_bytes);
    entry_file.open(QIODevice::ReadOnly);
    QImageReader reader(&entry_file, format);
    QImage image;
    if (reader.read(&image)) {
        require(image.size() == chosen.size, "the chosen entry decodes to its header's size");
    }
    return 0;
}
