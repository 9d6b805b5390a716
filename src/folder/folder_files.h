#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The file work under our names in a folder: finding them in any letter case, reading them with
// a limit, and replacing or removing them the way Windows allows.
namespace kestrix::folder_files {

// Larger than any desktop.ini seen in use (the largest is 100 KB), and small enough to read whole.
inline constexpr std::uintmax_t MAX_DESKTOP_INI_BYTES = 1 << 20;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path,
                       const std::error_code& error);

// The failure for a desktop.ini larger than MAX_DESKTOP_INI_BYTES.
[[noreturn]] void fail_too_large(const std::filesystem::path& file);

// The path of each name in the folder. Windows names ignore case, so a name stands for the entry
// that equals it without regard to case: the name itself when the folder holds it, else the first
// such entry in name order; the name itself when there is none. Throws Failure when the folder
// cannot be listed.
std::vector<std::filesystem::path> names_in_folder(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& names);

// What stands under a name: never followed, never opened.
enum class Kind { ABSENT, FILE, LINK, OTHER };
Kind kind_of(const std::filesystem::path& path);

// The bytes of a plain file of at most MAX_DESKTOP_INI_BYTES. Nothing for a name that holds no
// plain file (or no longer holds one: a restore running beside this one removed it); nothing
// with the reason when it cannot be read, and std::errc::file_too_large when it is larger.
std::optional<std::string> small_file_bytes(const std::filesystem::path& file,
                                            std::error_code& error);

// Like small_file_bytes, throwing Failure with the reason when the file cannot be read.
std::optional<std::string> readable_small_file(const std::filesystem::path& file);

// Puts source in place of target in one step. Windows refuses to replace a hidden, system or
// read-only file, so an earlier target loses those flags first and gets them back when the
// replacement fails.
std::error_code replace_clearing_flags(const std::filesystem::path& source,
                                       const std::filesystem::path& target);

// Removes a file, a link or a FIFO of ours; one already gone is no failure. Its flags come back
// when it cannot be removed. Throws Failure with the reason.
void remove_file(const std::filesystem::path& file);

// A name of ours beside the target, new for every call, so that concurrent applies never share
// a temporary file.
std::filesystem::path temporary_name(const std::filesystem::path& folder);

// A file of ours, written whole beside its target and flushed, waiting to be put in its place.
// Dropped unused, it leaves nothing behind.
class StagedFile {
public:
    StagedFile(const std::filesystem::path& target, std::string_view bytes,
               const std::string& what);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    const std::filesystem::path& path() const { return _path; }
    const std::filesystem::path& target() const { return _target; }

    // Puts the file in place of its target; throws Failure with the reason.
    void install(const std::string& what);

private:
    std::filesystem::path _target;
    std::filesystem::path _path;
};

} // namespace kestrix::folder_files
