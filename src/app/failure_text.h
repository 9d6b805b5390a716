#pragma once

#include <exception>
#include <string>

namespace kestrix {

// The text a person sees for a failure, in UTF-8. A Failure's own text is ours; any other
// exception's text is the library's (English, "std::bad_alloc") and becomes a Portuguese sentence.
[[nodiscard]] std::string failure_text(const std::exception& error);

} // namespace kestrix
