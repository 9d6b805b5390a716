#pragma once

#include "platform.h"

#include <QString>

#include <system_error>

namespace kestrix {

// The system's reason for a failure, as the rest of a message in Qt's text.
inline QString system_reason(const std::error_code& error) {
    return QString::fromStdString(platform::error_text(error));
}

} // namespace kestrix
