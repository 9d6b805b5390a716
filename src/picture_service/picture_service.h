#pragma once

namespace kestrix {

// The worker program's loop: answers each request with the icon or the preview of the picture
// handed with it, until the parent is gone. Returns the program's exit status.
int serve_pictures();

} // namespace kestrix
