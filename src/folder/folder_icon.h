#pragma once

#include "platform.h"

#include <filesystem>
#include <optional>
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

// Opens the folder a path names, the links on the way followed (the user chose it), for the
// calls below that take an open folder. Throws Failure("Caminho selecionado não é uma pasta
// válida.") when it names none, and with the reason when it cannot be opened.
[[nodiscard]] platform::FolderHandle open_chosen_folder(const std::filesystem::path& folder_path);

// The folder's lock (see FolderHandle::lock) held while this lives, so that no other run changes
// the folder meanwhile: what is whose in it is decided only under it. Another run's lock is waited
// for a few seconds; after that it throws Failure saying so, having changed nothing. Locks taken
// through one handle nest, so a change made of smaller ones holds the folder throughout.
class FolderLock {
public:
    explicit FolderLock(const platform::FolderHandle& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { _folder.unlock(); }

private:
    const platform::FolderHandle& _folder;
};

// What an apply or a restore changed, for the caller to tell in its own words.
struct IconChange {
    std::string folder_name; // the folder as folder_display_name shows it
};

// Installs the icon file at ico_path as the custom icon of the folder. Each file is replaced whole
// or not at all. Our names stand for the folder's files in any letter case, as on Windows. A
// desktop.ini the folder had of its own is moved aside to a saved copy on the first apply and a
// copy of it, edited in its encoding, points at the icon; a saved copy that is not provably ours
// (see carries_our_icon) is stale and gives way. Throws Failure when the folder is not a
// directory, one of our names is a folder, the folder's desktop.ini is larger than any real one,
// or a file cannot be read or written.
// The folder's own attributes are set first and read back, so a drive that does not keep them
// changes nothing; both files then go in with their flags already set, the second one's failure
// taking the first back out. Temporary files of ours that stopped runs left are removed. The
// folder is locked throughout (see FolderLock).
IconChange set_folder_icon(const std::filesystem::path& folder_path,
                           const std::filesystem::path& ico_path);

// The same in a folder already open: every change reaches this folder, wherever its path leads
// by now. The icon takes `modified` as its modification time where given (that of the picture it
// was made from), else the icon file's own.
IconChange set_folder_icon(const platform::FolderHandle& folder,
                           const std::filesystem::path& ico_path,
                           std::optional<platform::FileTime> modified = std::nullopt);

// Removes a custom folder icon: the folder's own desktop.ini comes back as it was (its saved copy
// moved back in place) when the copy is provably ours, and otherwise loses only its icon keys; a
// stale copy is left. Throws Failure("Caminho selecionado não é uma pasta válida.") when the path
// names no folder, and when a file cannot be read, deleted or put back; the folder is then as it
// was. The folder is locked throughout (see FolderLock).
IconChange reset_folder_icon(const std::filesystem::path& folder_path);
IconChange reset_folder_icon(const platform::FolderHandle& folder);

// True when the folder holds our folder_icon.ico and a desktop.ini of ours: our exact text, or
// a folder's own one that we edited, beside a saved copy whose edit gives exactly that file.
[[nodiscard]] bool carries_our_icon(const std::filesystem::path& folder_path);
[[nodiscard]] bool carries_our_icon(const platform::FolderHandle& folder);

// The modification time of our icon when the folder carries our whole installation: our files
// (carries_our_icon), the flags on both and on the folder, and no temporary file that a stopped
// run left. Nothing otherwise: such a folder needs its icon applied again.
[[nodiscard]] std::optional<platform::FileTime>
whole_icon_time(const platform::FolderHandle& folder);

// Removes the temporary files of ours that stopped runs left in the folder (see whole_icon_time);
// apply and restore do it themselves. One that cannot be removed stays for a later run.
void remove_left_overs(const platform::FolderHandle& folder);

// The folder's folder_icon.ico as the folder spells it. Throws Failure when the folder cannot be
// listed.
[[nodiscard]] std::filesystem::path folder_icon_path(const std::filesystem::path& folder_path);
// Its name alone, in a folder already open.
[[nodiscard]] std::filesystem::path folder_icon_name(const platform::FolderHandle& folder);

// Where the folder's desktop.ini points the shell, as Windows reads it; nothing when there is
// none or it names no icon. Throws Failure with the reason when it cannot be read, is larger
// than any real one, or is not a plain file.
[[nodiscard]] std::optional<std::string> desktop_ini_icon(const std::filesystem::path& folder_path);

// The last component of a folder path, ignoring trailing separators; empty for a root.
[[nodiscard]] std::string folder_display_name(const std::filesystem::path& folder_path);

} // namespace kestrix
