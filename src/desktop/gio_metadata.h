#pragma once

#include <filesystem>
#include <optional>

// A folder's icon in GNOME Files, Nemo and Caja: the GIO metadata key metadata::custom-icon,
// holding the icon's URI. GVfs keeps it in the user's metadata store, which only its
// gvfsd-metadata service of a desktop session writes.
namespace kestrix::gio_metadata {

// Sets the folder's custom icon to the icon file. Throws Failure with the reason when no
// metadata service answers here or the service refuses.
void set_custom_icon(const std::filesystem::path& folder, const std::filesystem::path& icon);

// Unsets the folder's custom icon where it names the icon file; another picture the user chose
// is left. Does nothing where no metadata service answers; throws Failure when the service
// refuses.
void unset_custom_icon(const std::filesystem::path& folder, const std::filesystem::path& icon);

// Whether the folder's custom icon names the icon file; nothing where no metadata service
// answers, so it cannot be known.
[[nodiscard]] std::optional<bool> names_icon(const std::filesystem::path& folder,
                                             const std::filesystem::path& icon);

} // namespace kestrix::gio_metadata
