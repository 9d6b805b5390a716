#pragma once

class QTemporaryDir;

namespace kestrix {

// Throws Failure with the reason when the private folder for scratch icons could not be made.
void require_scratch(const QTemporaryDir& scratch);

} // namespace kestrix
