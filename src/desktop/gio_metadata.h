#pragma once

#include "platform.h"

#include <filesystem>
#include <optional>

// A folder's icon in GNOME Files, Nemo and Caja: the GIO metadata key metadata::custom-icon,
// holding the icon's URI. GVfs keeps it in the user's metadata store, which only its
// gvfsd-metadata service of a desktop session writes. The store knows a folder by its path alone:
// the open folder is named by the path that leads to it now (see held_path::path_now), and a path
// that no longer does is never told.
namespace kestrix::gio_metadata {

// Sets the folder's custom icon to the icon file of that name in it. Throws Failure with the
// reason when no metadata service answers here, no path leads to the folder or the service
// refuses.
void set_custom_icon(const platform::FolderHandle& folder, const std::filesystem::path& icon_name);

// Unsets the folder's custom icon where it names our icon file; another picture the user chose
// is left. Does nothing where no metadata service answers; throws Failure when no path leads to
// the folder or the service refuses.
void unset_custom_icon(const platform::FolderHandle& folder,
                       const std::filesystem::path& icon_name);

// Whether the folder's custom icon names our icon file; nothing where no metadata service answers,
// so it cannot be known. Throws Failure when no path leads to the folder.
[[nodiscard]] std::optional<bool> names_icon(const platform::FolderHandle& folder,
                                             const std::filesystem::path& icon_name);

} // namespace kestrix::gio_metadata
