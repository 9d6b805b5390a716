#pragma once

// The few operating-system services the folder code needs. Each system has its own source file;
// the build picks one, so callers never test which system they run on.
//
// On Windows the constants below are also macros of <windows.h>; the Windows source includes this
// header first, so both spellings name the same values there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrix {

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

namespace platform {

// Replaces the whole attribute set of a file or folder. Does nothing when the system refuses.
void set_file_attributes(const std::filesystem::path& path, std::uint32_t attributes);

// The attribute set the system keeps for a file or folder; nothing when it cannot be read.
std::optional<std::uint32_t> file_attributes(const std::filesystem::path& path);

// Whether the drive holding the folder keeps the Windows attributes a folder icon needs; true
// when it cannot tell, and always on Windows.
bool keeps_file_attributes(const std::filesystem::path& folder);

// Tells the shell that a folder's contents changed, so it redraws the folder's icon.
// Does nothing where no shell listens for it.
void notify_folder_changed(const std::filesystem::path& folder);

// Creates a file that must not exist yet, holding exactly the given bytes, flushed to the disk
// before this returns. A failure removes what was created.
std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes);

// Puts the file at source in place of target in one step, so a reader sees either the old file
// or the new one. An existing target is replaced whatever it is (a link is not followed, a FIFO
// not opened); the attributes of the source travel with it.
std::error_code replace_file(const std::filesystem::path& source,
                             const std::filesystem::path& target);

// Deletes a file, a link or a FIFO (never what a link points to). One already gone is no failure.
std::error_code remove_file(const std::filesystem::path& file);

// The program's arguments after its own name, as paths: on POSIX argv's bytes unchanged, whatever
// their encoding; on Windows the UTF-16 command line, since argv there went through the ANSI code
// page. Empty when there are none.
std::vector<std::filesystem::path> command_line_arguments(int argc, char* argv[]);

// A system failure as readable UTF-8 text: the common reasons in Portuguese on every system,
// others in the system's own words.
std::string error_text(const std::error_code& error);

// The system's own text for a code only the system can read; nothing for the others.
std::optional<std::string> native_error_text(const std::error_code& error);

} // namespace platform
} // namespace kestrix
