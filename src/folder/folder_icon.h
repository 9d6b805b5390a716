#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix {

inline constexpr std::string_view FOLDER_ICON_NAME = "folder_icon.ico";
inline constexpr std::string_view DESKTOP_INI_NAME = "desktop.ini";

// The whole desktop.ini that points the shell at the copied icon: ASCII, CR LF line ends.
inline constexpr std::string_view DESKTOP_INI_TEXT = "[.ShellClassInfo]\r\n"
                                                     "IconResource=folder_icon.ico,0\r\n"
                                                     "[ViewState]\r\n"
                                                     "Mode=\r\n"
                                                     "Vid=\r\n"
                                                     "FolderType=Generic\r\n";

// Throws Failure("Caminho selecionado não é uma pasta válida.") unless the path names an
// existing directory.
void require_folder(const std::filesystem::path& folder_path);

// Installs the icon file at ico_path as the custom icon of the folder and returns the success
// message. Each file is replaced whole or not at all; a desktop.ini the folder had of its own is
// saved beside it and edited to point at the icon. Throws Failure when the folder is not a
// directory, one of our names is a folder, or a file cannot be written.
std::string set_folder_icon(const std::filesystem::path& folder_path,
                            const std::filesystem::path& ico_path);

// Removes a custom folder icon and returns the success message: a folder's own desktop.ini comes
// back as it was, or loses only its icon keys. The caller checks that the folder exists. Throws
// Failure when a file cannot be deleted or put back.
std::string reset_folder_icon(const std::filesystem::path& folder_path);

// True when the folder holds our folder_icon.ico and a desktop.ini of ours: our exact text, or a
// folder's own one that we edited, its saved copy beside it.
bool carries_our_icon(const std::filesystem::path& folder_path);

// The last component of a folder path, ignoring trailing separators; empty for a root.
std::string folder_display_name(const std::filesystem::path& folder_path);

} // namespace kestrix
