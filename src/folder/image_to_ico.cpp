#include "folder/image_to_ico.h"

namespace kestrix {

void image_to_ico(const QString&, const QString&) {}

} // namespace kestrix
