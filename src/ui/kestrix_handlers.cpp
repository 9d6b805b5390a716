#include "ui/kestrix.h"

namespace kestrix {

void Kestrix::_pick_folder() {}

void Kestrix::_pick_image() {}

void Kestrix::_apply() {}

void Kestrix::_reset() {}

void Kestrix::_open_folder() {}

} // namespace kestrix
