#include "folder/picture.h"

#include "folder/folder_error.h"

namespace kestrix {

QImage read_picture(const QString&) { throw FolderError("not yet built"); }

} // namespace kestrix
