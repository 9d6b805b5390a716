/*
 * Lets tests give a whole path where the platform layer takes an open folder and a name inside it.
 * The two attribute calls open the path's parent and pass on its last component, while the
 * capability check opens the given folder itself. Each call opens its own handle, so no state is
 * shared between them.
 */
#pragma once

#include "platform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

// The platform's attribute calls by a path, for tests: the folder above opened, the name in it.
inline std::optional<std::uint32_t> attributes_of(const std::filesystem::path& path) {
    std::error_code error;
    const kestrix::platform::FolderHandle folder =
        kestrix::platform::open_folder(path.parent_path(), error);
    // An unopened folder gives nullopt, and the reason in `error` is dropped.
    return folder.is_open() ? kestrix::platform::file_attributes(folder, path.filename())
                            : std::nullopt;
}

inline std::error_code set_attributes_of(const std::filesystem::path& path,
                                         std::uint32_t attributes) {
    std::error_code error;
    const kestrix::platform::FolderHandle folder =
        kestrix::platform::open_folder(path.parent_path(), error);
    // Here the reason for a failed open is returned.
    return folder.is_open()
               ? kestrix::platform::set_file_attributes(folder, path.filename(), attributes)
               : error;
}

inline bool keeps_attributes_at(const std::filesystem::path& folder_path) {
    std::error_code error;
    const kestrix::platform::FolderHandle folder =
        kestrix::platform::open_folder(folder_path, error);
    return kestrix::platform::keeps_file_attributes(folder);
}
