/*
 * Yields an empty byte array whatever the images, and writes no file.
 */
#include "folder/ico_writer.h"

namespace kestrix {

QByteArray ico_file_bytes(const std::vector<QImage>&) { return {}; }
void write_ico_file(const QString&, const std::vector<QImage>&) {}

} // namespace kestrix
