#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace kestrix {

// The bytes of the file a path names, the links on the way followed. Nothing, with the reason,
// when it cannot be opened or read, or holds more than max_bytes (std::errc::file_too_large).
[[nodiscard]] std::optional<std::string>
file_bytes(const std::filesystem::path& path, std::error_code& error,
           std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

} // namespace kestrix
