// The names of our temporary files, the same on every system: they carry the process tag, so a
// later run can tell whether the run that made one is gone.
#include "failure.h"
#include "platform.h"

#include <algorithm>
#include <random>

namespace kestrix::platform {

namespace {

constexpr std::string_view TEMPORARY_PREFIX = ".kestrix-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr std::size_t RANDOM_DIGITS = 16;

} // namespace

// Layout: prefix, tag, dash, random digits, suffix. With the tag 0a1b2c3d-4711 the name is
// .kestrix-0a1b2c3d-4711-, sixteen digits, then .tmp. temporary_tag() takes this apart again, so
// the two must change together.
std::filesystem::path temporary_name() {
    // One generator per thread, so concurrent callers need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static const std::string TAG = process_tag();
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string name = std::string(TEMPORARY_PREFIX) + TAG + "-";
    // Each digit takes four bits, lowest first, so sixteen digits use up the 64-bit value exactly.
    for (std::uint64_t value = random(), i = 0; i < RANDOM_DIGITS; ++i, value >>= 4) {
        name.push_back(DIGITS[value & 0xF]);
    }
    return name + std::string(TEMPORARY_SUFFIX);
}

std::filesystem::path write_temporary_file(const FolderHandle& folder, std::string_view bytes,
                                           std::optional<FileTime> modified, std::error_code& error,
                                           const std::optional<std::filesystem::path>& access_of) {
    // A name another run took meanwhile is passed by.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path name = temporary_name();
        error = write_new_file(folder, name, bytes, modified, access_of);
        if (!error) {
            return name;
        }
        // Only a taken name is worth another draw. After any other error, or eight taken names,
        // the caller gets an empty path and error stays set.
        if (error != std::errc::file_exists) {
            break;
        }
    }
    return {};
}

std::optional<std::string> temporary_tag(const std::filesystem::path& name) {
    const std::string text = utf8_text(name);
    // The shortest length let through is 9 + 16 + 1 + 4 = 30, which keeps the subtraction for dash
    // from wrapping below zero.
    if (!text.starts_with(TEMPORARY_PREFIX) || !text.ends_with(TEMPORARY_SUFFIX) ||
        text.size() < TEMPORARY_PREFIX.size() + RANDOM_DIGITS + 1 + TEMPORARY_SUFFIX.size()) {
        return std::nullopt;
    }
    const std::string middle = text.substr(
        TEMPORARY_PREFIX.size(), text.size() - TEMPORARY_PREFIX.size() - TEMPORARY_SUFFIX.size());
    // Counted from the end, since the tag holds a dash itself: for 0a1b2c3d-4711 the middle has 30
    // characters and dash is 30 - 16 - 1 = 13.
    const std::size_t dash = middle.size() - RANDOM_DIGITS - 1;
    if (middle[dash] != '-' ||
        !std::all_of(middle.begin() + static_cast<std::ptrdiff_t>(dash) + 1, middle.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        return std::nullopt;
    }
    return middle.substr(0, dash);
}

} // namespace kestrix::platform
