#pragma once

// The few operating-system services the folder code needs. Each system has its own source file;
// the build picks one, so callers never test which system they run on.
//
// Work inside a folder goes through a FolderHandle and a name in it: the folder is the one that
// was opened, even when its path is renamed or replaced by a link meanwhile, and no name is
// followed when it is a link.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The Windows file attributes, under their Windows names, for every system. Code that uses them
// says `using namespace kestrix::file_attributes;`: where <windows.h> came first, its macros of
// the same values stand in for them, so the order of includes does not matter.
namespace kestrix::file_attributes {
#ifndef FILE_ATTRIBUTE_READONLY
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
#endif
} // namespace kestrix::file_attributes

namespace kestrix {
namespace platform {

// An open folder, closed when the handle goes. Moves, never copies.
class FolderHandle final {
public:
    FolderHandle() = default;
    FolderHandle(std::intptr_t native, std::filesystem::path path)
        : _native(native), _path(std::move(path)) {}
    FolderHandle(FolderHandle&& other) noexcept
        : _native(std::exchange(other._native, CLOSED)), _path(std::move(other._path)),
          _lock(std::exchange(other._lock, CLOSED)), _locks(std::exchange(other._locks, 0)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        if (this != &other) {
            _close();
            _native = std::exchange(other._native, CLOSED);
            _path = std::move(other._path);
            _lock = std::exchange(other._lock, CLOSED);
            _locks = std::exchange(other._locks, 0);
        }
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() { _close(); }

    bool is_open() const { return _native != CLOSED; }
    // The descriptor on POSIX, the HANDLE on Windows.
    std::intptr_t native() const { return _native; }
    // The path it was opened by, for messages and the shell; the folder may since have moved.
    const std::filesystem::path& path() const { return _path; }
    // The path of a name inside it, for messages.
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return _path / name;
    }

    // Takes the folder's exclusive lock for one run's changes, without waiting. A lock this handle
    // holds already is taken once more: the folder is free again once each is given back, or the
    // handle closes. std::errc::resource_unavailable_try_again while another handle holds it, in
    // this process or another; a drive that keeps no locks gives none, and no error.
    [[nodiscard]] std::error_code lock() const {
        if (_locks == 0) {
            if (const std::error_code error = _lock_native()) {
                return error;
            }
        }
        ++_locks;
        return {};
    }
    void unlock() const noexcept {
        if (_locks > 0 && --_locks == 0) {
            _unlock_native();
        }
    }

    static constexpr std::intptr_t CLOSED = -1;

private:
    void _close() noexcept {
        if (_locks > 0) {
            _locks = 0;
            _unlock_native();
        }
        if (is_open()) {
            _close_native(_native);
        }
    }
    // Each system's source closes its own kind of handle, and locks the folder in its own way,
    // keeping in _lock what it gives back.
    static void _close_native(std::intptr_t native) noexcept;
    std::error_code _lock_native() const;
    void _unlock_native() const noexcept;

    std::intptr_t _native = CLOSED;
    std::filesystem::path _path;
    mutable std::intptr_t _lock = CLOSED;
    mutable unsigned _locks = 0;
};

// Opens the folder a path names, the links on the way followed: the user chose it. A closed
// handle with the reason when it is no folder or cannot be opened.
[[nodiscard]] FolderHandle open_folder(const std::filesystem::path& path, std::error_code& error);

// Opens a folder inside another by its name, never through a link, junction or mount point
// (std::errc::too_many_symbolic_link_levels or not_a_directory then). A closed handle with the
// reason when it fails.
[[nodiscard]] FolderHandle open_subfolder(const FolderHandle& parent,
                                          const std::filesystem::path& name,
                                          std::error_code& error);

// What stands under a name, never followed and never opened.
enum class FileKind { ABSENT, FILE, LINK, FOLDER, OTHER };

struct FolderEntry {
    std::filesystem::path name;
    FileKind kind;
};

// The entries of a folder but "." and "..", in the order the system gives; empty with the
// reason when it cannot be listed.
[[nodiscard]] std::vector<FolderEntry> folder_entries(const FolderHandle& folder,
                                                      std::error_code& error);

using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

struct FileInfo {
    FileKind kind = FileKind::ABSENT;
    std::uint64_t links = 0;
    std::uint64_t size = 0;
    FileTime modified{};
    // When the file's name, content or metadata last changed; no one can set it back.
    FileTime changed{};
    // Which file it is: the same pair for the same file or folder while it exists, whatever its
    // names, and a different one for any other.
    std::uint64_t drive = 0;
    std::uint64_t index = 0;
};

// What stands under a name in the folder (the folder itself for an empty name), never followed.
// ABSENT when there is nothing or it cannot be looked at.
[[nodiscard]] FileInfo file_info(const FolderHandle& folder, const std::filesystem::path& name);

// The modification time of the file a path names, the links on the way followed, to the full
// precision the system keeps; nothing when it cannot be read.
[[nodiscard]] std::optional<FileTime> modified_time(const std::filesystem::path& path);

// The mount a folder lies on, told apart from every other mount even where two show the same
// device (a bind mount); nothing when it cannot be told. Always 0 on Windows, whose mount points
// open_subfolder never enters.
[[nodiscard]] std::optional<std::uint64_t> mount_of(const FolderHandle& folder);

// Replaces the whole attribute set of a file in the folder (the folder itself for an empty name).
// A link is never changed. The reason when the system refuses.
[[nodiscard]] std::error_code set_file_attributes(const FolderHandle& folder,
                                                  const std::filesystem::path& name,
                                                  std::uint32_t attributes);

// The attribute set the system keeps for a file in the folder (the folder itself for an empty
// name); nothing when it cannot be read.
[[nodiscard]] std::optional<std::uint32_t> file_attributes(const FolderHandle& folder,
                                                           const std::filesystem::path& name);

// Whether the drive holding the folder keeps the Windows attributes a folder icon needs; true
// when it cannot tell, and always on Windows.
[[nodiscard]] bool keeps_file_attributes(const FolderHandle& folder);

// Tells the shell that a folder's contents changed, so it redraws the folder's icon.
// Does nothing where no shell listens for it.
void notify_folder_changed(const std::filesystem::path& folder);

// Creates a file in the folder under a name that must not exist yet, holding exactly the given
// bytes and the given modification time, flushed to the disk before this returns. Hidden on
// Windows: it is ours alone until it takes a name of the user's. A failure removes what was
// created.
// Where access_of names a plain file in the folder (an edited copy of it is written), the new file
// takes that file's permissions and, as far as the system lets this process, its owner and group,
// before it holds a byte; a permission the group would gain under another group is dropped. On
// Windows a new file takes the folder's inherited access, as that file did.
[[nodiscard]] std::error_code
write_new_file(const FolderHandle& folder, const std::filesystem::path& name,
               std::string_view bytes, std::optional<FileTime> modified = std::nullopt,
               const std::optional<std::filesystem::path>& access_of = std::nullopt);

// Puts the file under source in place of target, both in the folder, in one step, so a reader
// sees either the old file or the new one. An existing target is replaced whatever it is (a link
// is not followed, a FIFO not opened); the attributes of the source travel with it.
[[nodiscard]] std::error_code replace_file(const FolderHandle& folder,
                                           const std::filesystem::path& source,
                                           const std::filesystem::path& target);

// Deletes a file, a link or a FIFO in the folder (never what a link points to). One already
// gone is no failure.
[[nodiscard]] std::error_code remove_file(const FolderHandle& folder,
                                          const std::filesystem::path& name);

// The bytes of a plain file in the folder, never through a link nor from a FIFO or device:
// nothing, without a reason, when the name holds no plain file; nothing with the reason when it
// cannot be read, std::errc::file_too_large when it holds more than max_bytes.
[[nodiscard]] std::optional<std::string> read_file(const FolderHandle& folder,
                                                   const std::filesystem::path& name,
                                                   std::uint64_t max_bytes, std::error_code& error);

// A plain file in the folder opened for reading, never through a link, as a C runtime file
// descriptor (the caller closes it), with its modification time read from the open file; -1 with
// the reason when the name holds no plain file (std::errc::invalid_argument) or it fails.
struct OpenedFile {
    int descriptor = -1;
    FileTime modified{};
};
[[nodiscard]] OpenedFile open_file(const FolderHandle& folder, const std::filesystem::path& name,
                                   std::error_code& error);

// Lets this process hold as many files and folders open at once as the system allows it, not
// the small default number. Does nothing where there is no such default.
void allow_many_open_files();

// How many more files and folders this process may open at once: its limit less those it has
// open. Nothing where the system sets no number that a process would reach.
[[nodiscard]] std::optional<std::size_t> open_files_left();

// This process among the processes of every machine that may share a folder: a name part made of
// ASCII letters, digits and dashes.
[[nodiscard]] std::string process_tag();

// A name for a temporary file of this process, new at every call so that no two runs share one:
// ".kestrix-<process_tag>-<16 hexadecimal digits>.tmp".
[[nodiscard]] std::filesystem::path temporary_name();

// Creates a file of ours in the folder under a new temporary_name (write_new_file, access_of as
// there) and returns that name; an empty name with the reason when it cannot.
[[nodiscard]] std::filesystem::path
write_temporary_file(const FolderHandle& folder, std::string_view bytes,
                     std::optional<FileTime> modified, std::error_code& error,
                     const std::optional<std::filesystem::path>& access_of = std::nullopt);

// The process tag inside a name that temporary_name makes; nothing for any other name.
[[nodiscard]] std::optional<std::string> temporary_tag(const std::filesystem::path& name);

// True only when the process a tag names is known to be gone: it ran on this machine since it
// last started, and runs no more.
[[nodiscard]] bool process_ended(std::string_view tag);

// True only when the process with this number on this machine is known to be gone: never for 0,
// nor while the process runs or cannot be told apart from one that does.
[[nodiscard]] bool process_gone(std::uint64_t id);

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
