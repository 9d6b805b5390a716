#include "folder/lanczos.h"

namespace kestrix {

QImage resample_lanczos(const QImage&, QSize) { return {}; }

} // namespace kestrix
