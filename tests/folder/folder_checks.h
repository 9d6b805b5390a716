#pragma once

#include "path_attributes.h"
#include "platform.h"
#include "test_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace kestrix::file_attributes;

inline constexpr std::uint32_t SHOWN_FLAGS =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The read-only, hidden and system flags of a path, or nothing where the file system keeps none.
inline std::optional<std::uint32_t> shown_flags(const std::filesystem::path& path) {
    const auto attributes = attributes_of(path);
    if (!attributes) {
        return std::nullopt;
    }
    return *attributes & SHOWN_FLAGS;
}

// True where the file system keeps Windows attributes (Windows, or a Linux one with user xattrs).
inline bool attributes_are_kept(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / "probe";
    write_bytes(probe, "x");
    (void)set_attributes_of(probe, FILE_ATTRIBUTE_HIDDEN);
    const bool kept = shown_flags(probe) == FILE_ATTRIBUTE_HIDDEN;
    std::filesystem::remove(probe);
    return kept;
}

// Every name in a folder, in order.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
