/*
 * Reads a whole file into memory in 64 KiB steps, stopping with an error code once it would exceed
 * the caller's limit.
 */
#include "file_bytes.h"

#include <cerrno>
#include <fstream>
#include <iterator>

namespace kestrix {

namespace {

// The reason the last stream call left, or a plain input-output error where it left none.
std::error_code stream_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

} // namespace

std::optional<std::string> file_bytes(const std::filesystem::path& path, std::error_code& error,
                                      std::uintmax_t max_bytes) {
    error.clear();
    // Cleared so that stream_error cannot report a value left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = stream_error();
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 16];
    // The last, short read fails but still leaves bytes, which gcount reveals.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // bytes stays within max_bytes, so the subtraction cannot wrap.
        if (static_cast<std::uintmax_t>(in.gcount()) > max_bytes - bytes.size()) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        error = stream_error();
        return std::nullopt;
    }
    return bytes;
}

} // namespace kestrix
