#pragma once

#include "platform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The file work under our names in an open folder: finding them in any letter case, reading them
// with a limit, replacing or removing them the way Windows allows, and our temporary files (named
// by platform::temporary_name).
namespace kestrix::folder_files {

using platform::FileKind;
using platform::FolderHandle;

// Larger than any desktop.ini seen in use (the largest is 100 KB), and small enough to read whole.
inline constexpr std::uintmax_t MAX_DESKTOP_INI_BYTES = 1 << 20;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path,
                       const std::error_code& error);

// The failure for a desktop.ini larger than MAX_DESKTOP_INI_BYTES.
[[noreturn]] void fail_too_large(const std::filesystem::path& file);

// Opens the folder a path names (see platform::open_folder); throws Failure("Caminho selecionado
// não é uma pasta válida.") when it is none, and with the reason when it cannot be opened.
[[nodiscard]] FolderHandle open_folder(const std::filesystem::path& path);

// The name in the folder for each of ours. Windows names ignore case, so a name stands for the
// entry that equals it without regard to case: the name itself when the folder holds it, else the
// first such entry in name order; the name itself when there is none. Throws Failure when the
// folder cannot be listed.
[[nodiscard]] std::vector<std::filesystem::path>
names_in_folder(const FolderHandle& folder, const std::vector<std::string>& names);

[[nodiscard]] FileKind kind_of(const FolderHandle& folder, const std::filesystem::path& name);

// The bytes of a plain file of at most MAX_DESKTOP_INI_BYTES. Nothing for a name that holds no
// plain file (or no longer holds one: a restore running beside this one removed it); nothing
// with the reason when it cannot be read, and std::errc::file_too_large when it is larger.
[[nodiscard]] std::optional<std::string> small_file_bytes(const FolderHandle& folder,
                                                          const std::filesystem::path& name,
                                                          std::error_code& error);

// Like small_file_bytes, throwing Failure with the reason when the file cannot be read.
[[nodiscard]] std::optional<std::string> readable_small_file(const FolderHandle& folder,
                                                             const std::filesystem::path& name);

// Replaces a file's whole attribute set and reads it back: the flags in `needed` must be there,
// and no flag among hidden, system and read-only that was not asked for. The reason otherwise
// (std::errc::operation_not_supported when the flags did not stick).
[[nodiscard]] std::error_code set_attributes_read_back(const FolderHandle& folder,
                                                       const std::filesystem::path& name,
                                                       std::uint32_t attributes,
                                                       std::uint32_t needed);

// Puts source in place of target in one step. Windows refuses to replace a hidden, system or
// read-only file, so an earlier target loses those flags first and gets them back when the
// replacement fails.
[[nodiscard]] std::error_code replace_clearing_flags(const FolderHandle& folder,
                                                     const std::filesystem::path& source,
                                                     const std::filesystem::path& target);

// Removes a file, a link or a FIFO of ours; one already gone is no failure. Its flags come back
// when it cannot be removed. Throws Failure with the reason.
void remove_file(const FolderHandle& folder, const std::filesystem::path& name);

// Our temporary files in the folder that no run needs any more: their process is gone, or they
// were last touched long before any run takes to finish.
[[nodiscard]] std::vector<std::filesystem::path> stale_temporary_names(const FolderHandle& folder);

// Removes what stale_temporary_names finds; one that cannot be removed stays for a later run.
void remove_stale_temporaries(const FolderHandle& folder);

// A file of ours, written whole in the folder beside its target with its attributes (none are
// set where there are none: the drive may keep none) and time, and flushed, waiting to be put in
// its place. Dropped unused, it leaves nothing behind. An edited copy of the target names it as
// access_of, and keeps its permissions and owner (see platform::write_new_file).
class StagedFile {
public:
    StagedFile(const FolderHandle& folder, std::filesystem::path target, std::string_view bytes,
               std::optional<std::uint32_t> attributes, std::optional<platform::FileTime> modified,
               const std::string& what,
               const std::optional<std::filesystem::path>& access_of = std::nullopt);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Puts the file in place of its target; throws Failure with the reason.
    void install(const std::string& what);

private:
    const FolderHandle& _folder;
    std::filesystem::path _target;
    std::filesystem::path _name;
    std::optional<std::uint32_t> _attributes;
};

} // namespace kestrix::folder_files
