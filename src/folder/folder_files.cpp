/*
 * Finds, reads, replaces and removes files in one open folder, by name relative to its handle.
 * Some helpers hand back a std::error_code so that the caller can choose what to do; others throw
 * Failure with a message for the user. New content goes through StagedFile: its constructor writes
 * a temporary file and sets the flags, install puts it over the target through
 * replace_clearing_flags, and the destructor removes it when it was not installed. Temporaries
 * left by stopped runs are recognised by their tag, then by an ended process or by age.
 */
#include "folder_files.h"

#include "ascii_case.h"
#include "failure.h"

#include <algorithm>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace kestrix::folder_files {

namespace {

// Flags that make Windows refuse a replacement. They are cleared from a target beforehand, and
// set_attributes_read_back rejects a file that carries one nobody asked for.
constexpr std::uint32_t REFUSING_FLAGS =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

// Longer than any run keeps a temporary file: it lives from its writing to its rename, seconds
// at most, so one this old was left by a run that was stopped.
constexpr auto STALE_AFTER = std::chrono::minutes(10);

} // namespace

void fail(const std::string& what, const fs::path& path, const std::error_code& error) {
    throw Failure(what + " '" + utf8_text(path) + "': " + platform::error_text(error));
}

void fail_too_large(const fs::path& file) {
    throw Failure("'" + utf8_text(file) +
                  "' tem mais de 1 MiB: grande demais para ser um desktop.ini.");
}

FolderHandle open_folder(const fs::path& path) {
    std::error_code error;
    FolderHandle folder = platform::open_folder(path, error);
    // Tested ahead of the general failure below, so that a missing folder and a path to a plain
    // file give the same short message without a system error text.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        throw Failure("Caminho selecionado não é uma pasta válida.");
    }
    if (!folder.is_open()) {
        fail("Não foi possível abrir a pasta", path, error);
    }
    return folder;
}

// The result runs parallel to names: entry i answers names[i], so callers can rely on the order.
// One pass over the folder serves all the names.
std::vector<fs::path> names_in_folder(const FolderHandle& folder,
                                      const std::vector<std::string>& names) {
    std::vector<fs::path> found(names.size());
    std::vector<bool> exact(names.size(), false);
    std::error_code error;
    for (const platform::FolderEntry& entry : platform::folder_entries(folder, error)) {
        const fs::path& name = entry.name;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (exact[i] ||
                !same_ascii_name(std::basic_string_view<fs::path::value_type>(name.native()),
                                 names[i])) {
                continue;
            }
            exact[i] = name == fs::path(names[i]);
            // An exact match overrides an earlier find and ends the search for that name.
            // Otherwise the smaller name wins, whatever order the listing has: of Desktop.ini and
            // DESKTOP.INI the second is kept, as 'E' sorts before 'e'.
            if (exact[i] || found[i].empty() || name < found[i]) {
                found[i] = name;
            }
        }
    }
    // The listing reports its failure through error, so a match from an incomplete listing is
    // discarded here instead of being returned.
    if (error) {
        fail("Não foi possível ler a pasta", folder.path(), error);
    }
    std::vector<fs::path> result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        result.push_back(found[i].empty() ? fs::path(names[i]) : found[i]);
    }
    return result;
}

FileKind kind_of(const FolderHandle& folder, const fs::path& name) {
    return platform::file_info(folder, name).kind;
}

std::optional<std::string> small_file_bytes(const FolderHandle& folder, const fs::path& name,
                                            std::error_code& error) {
    return platform::read_file(folder, name, MAX_DESKTOP_INI_BYTES, error);
}

std::optional<std::string> readable_small_file(const FolderHandle& folder, const fs::path& name) {
    std::error_code error;
    std::optional<std::string> bytes = small_file_bytes(folder, name, error);
    // Must come before the general test, which this error would also satisfy, to give the message
    // about the size limit.
    if (error == std::errc::file_too_large) {
        fail_too_large(folder / name);
    }
    if (error) {
        fail("Não foi possível ler", folder / name, error);
    }
    return bytes;
}

std::error_code set_attributes_read_back(const FolderHandle& folder, const fs::path& name,
                                         std::uint32_t attributes, std::uint32_t needed) {
    if (const std::error_code error = platform::set_file_attributes(folder, name, attributes)) {
        return error;
    }
    const std::optional<std::uint32_t> now = platform::file_attributes(folder, name);
    // The refusing flags that were not requested: for hidden and system asked, that leaves
    // read-only. Other differences, such as an archive flag the drive adds, are tolerated unless
    // needed names them.
    const std::uint32_t unasked = REFUSING_FLAGS & ~attributes;
    if (!now || (*now & needed) != needed || (*now & unasked) != 0) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return {};
}

std::error_code replace_clearing_flags(const FolderHandle& folder, const fs::path& source,
                                       const fs::path& target) {
    // Only a plain file has its flags touched; for an absent target or a link, earlier stays empty
    // and nothing is put back at the end.
    const bool replaces_file = kind_of(folder, target) == FileKind::FILE;
    const std::optional<std::uint32_t> earlier =
        replaces_file ? platform::file_attributes(folder, target) : std::nullopt;
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        if (replaces_file) {
            // A refusal shows in the replacement that follows.
            (void)platform::set_file_attributes(folder, target, FILE_ATTRIBUTE_NORMAL);
        }
        error = platform::replace_file(folder, source, target);
        if (!error) {
            return error;
        }
        // An apply running beside this one may have hidden the target again in between.
        const std::optional<std::uint32_t> now = platform::file_attributes(folder, target);
        // Tries again only while the target shows a refusing flag, and at most four times in all.
        // With no such flag, or no attributes to read, the refusal has another cause and repeating
        // would not help.
        if (attempt == 4 || !now || !(*now & REFUSING_FLAGS)) {
            break;
        }
    }
    if (earlier) {
        // Best effort: the failure being reported is the replacement's.
        (void)platform::set_file_attributes(folder, target, *earlier);
    }
    return error;
}

void remove_file(const FolderHandle& folder, const fs::path& name) {
    if (kind_of(folder, name) == FileKind::ABSENT) {
        return;
    }
    // Read before the flags are cleared, since this is the only record from which a failed removal
    // can restore them.
    const std::optional<std::uint32_t> earlier = platform::file_attributes(folder, name);
    // A refusal shows in the removal that follows.
    (void)platform::set_file_attributes(folder, name, FILE_ATTRIBUTE_NORMAL);
    const std::error_code error = platform::remove_file(folder, name);
    // Windows refuses to delete a file that another restore is deleting at the same moment.
    if (error && kind_of(folder, name) != FileKind::ABSENT) {
        if (earlier) {
            (void)platform::set_file_attributes(folder, name, *earlier);
        }
        fail("Não foi possível excluir", folder / name, error);
    }
}

std::vector<fs::path> stale_temporary_names(const FolderHandle& folder) {
    std::error_code error;
    std::vector<fs::path> stale;
    const auto now = std::chrono::system_clock::now();
    for (const platform::FolderEntry& entry : platform::folder_entries(folder, error)) {
        const std::optional<std::string> tag = platform::temporary_tag(entry.name);
        if (!tag || entry.kind != FileKind::FILE) {
            continue;
        }
        // Asked afresh because the entry may have been renamed or removed since the listing; the
        // time of last change comes from here too.
        const platform::FileInfo info = platform::file_info(folder, entry.name);
        // Either sign is enough: a file of an ended process is stale at once, while one whose
        // process still seems to run is stale after more than ten minutes, which covers a process
        // number taken over by another program.
        if (info.kind == FileKind::FILE &&
            (platform::process_ended(*tag) || now - info.changed > STALE_AFTER)) {
            stale.push_back(entry.name);
        }
    }
    return stale;
}

void remove_stale_temporaries(const FolderHandle& folder) {
    for (const fs::path& name : stale_temporary_names(folder)) {
        // Caught for each name, so one file that refuses removal does not keep the others from
        // being cleaned up.
        try {
            folder_files::remove_file(folder, name);
        } catch (const Failure&) {
        }
    }
}

// Keeps a reference to folder, not a copy, so the handle must outlive this object. Failures name
// the target, the file the user knows, rather than the temporary.
StagedFile::StagedFile(const FolderHandle& folder, fs::path target, std::string_view bytes,
                       std::optional<std::uint32_t> attributes,
                       std::optional<platform::FileTime> modified, const std::string& what,
                       const std::optional<fs::path>& access_of)
    : _folder(folder), _target(std::move(target)), _attributes(attributes) {
    std::error_code error;
    _name = platform::write_temporary_file(folder, bytes, modified, error, access_of);
    if (error) {
        fail(what, folder / _target, error);
    }
    // Set here, before the file takes its name, so that a run stopped at any moment leaves the
    // earlier file or this one whole with its flags, never this one without them.
    if (attributes && (error = set_attributes_read_back(folder, _name, *attributes,
                                                        *attributes & REFUSING_FLAGS))) {
        // No destructor runs for a constructor that throws.
        (void)platform::remove_file(folder, _name);
        fail("Não foi possível definir os atributos de", folder / _target, error);
    }
}

StagedFile::~StagedFile() {
    if (!_name.empty()) {
        (void)platform::remove_file(_folder, _name);
    }
}

void StagedFile::install(const std::string& what) {
    const std::error_code error = replace_clearing_flags(_folder, _name, _target);
    if (error) {
        fail(what, _folder / _target, error);
    }
    // An empty name marks the temporary as used up, so the destructor leaves it alone. When the
    // replacement fails, the name is still set and the destructor removes the file.
    _name.clear();
    // Some drivers (ntfs-3g) mark a renamed file as archived; the file is whole without it.
    if (_attributes) {
        (void)platform::set_file_attributes(_folder, _target, *_attributes);
    }
}

} // namespace kestrix::folder_files
