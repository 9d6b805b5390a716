// A platform that writes down what it was asked, for tests of the call order. Files are written,
// read and replaced for real, by the folder's path, so the folder code sees what it made.
#include "recording_platform.h"

#include "platform.h"
#include "test_files.h"

#include <map>
#include <utility>

namespace fs = std::filesystem;

std::vector<std::string>& recorded_platform_calls() {
    static std::vector<std::string> calls;
    return calls;
}

std::string& refused_replace_name() {
    static std::string name;
    return name;
}

std::string& forgetful_name() {
    static std::string name;
    return name;
}

std::uint32_t& forgotten_flags() {
    static std::uint32_t flags = 0;
    return flags;
}

namespace kestrix::platform {

namespace {

std::string text_of(const FolderHandle& folder, const fs::path& name) {
    return (name.empty() ? folder.path() : folder / name).generic_string();
}

// The sets the folder code gave, by path, following the files they were given to.
std::map<std::string, std::uint32_t>& given_attributes() {
    static std::map<std::string, std::uint32_t> attributes;
    return attributes;
}

} // namespace

// The recorded folders are numbers, not open handles.
void FolderHandle::_close_native(std::intptr_t) noexcept {}

// One run at a time is the real platform's to show.
std::error_code FolderHandle::_lock_native() const {
    return {};
}

void FolderHandle::_unlock_native() const noexcept {}

FolderHandle open_folder(const fs::path& path, std::error_code& error) {
    if (!fs::is_directory(path, error)) {
        return {};
    }
    return {0, path};
}

std::vector<FolderEntry> folder_entries(const FolderHandle& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    for (fs::directory_iterator entry(folder.path(), error), end; !error && entry != end;
         entry.increment(error)) {
        entries.push_back(
            {entry->path().filename(), file_info(folder, entry->path().filename()).kind});
    }
    return entries;
}

FileInfo file_info(const FolderHandle& folder, const fs::path& name) {
    std::error_code error;
    const fs::path path = folder / name;
    const fs::file_status status = fs::symlink_status(path, error);
    FileInfo info;
    if (!fs::exists(status)) {
        return info;
    }
    info.kind = fs::is_symlink(status)        ? FileKind::LINK
                : fs::is_regular_file(status) ? FileKind::FILE
                : fs::is_directory(status)    ? FileKind::FOLDER
                                              : FileKind::OTHER;
    info.links = fs::hard_link_count(path, error);
    info.changed = std::chrono::system_clock::now();
    return info;
}

std::error_code set_file_attributes(const FolderHandle& folder, const fs::path& name,
                                    std::uint32_t attributes) {
    recorded_platform_calls().push_back("attributes " + text_of(folder, name) + " " +
                                        std::to_string(attributes));
    given_attributes()[text_of(folder, name)] = attributes;
    return {};
}

// What was given, read back as it was set; nothing for what was never given any.
std::optional<std::uint32_t> file_attributes(const FolderHandle& folder, const fs::path& name) {
    const std::string path = text_of(folder, name);
    const auto found = given_attributes().find(path);
    if (found == given_attributes().end()) {
        return std::nullopt;
    }
    const bool forgets = !forgetful_name().empty() &&
                         fs::path(path).filename().string().starts_with(forgetful_name());
    return forgets ? found->second & ~forgotten_flags() : found->second;
}

// The icon works without its time, and these tests do not look at it.
std::optional<FileTime> modified_time(const fs::path&) {
    return std::nullopt;
}

bool keeps_file_attributes(const FolderHandle&) {
    return true;
}

void notify_folder_changed(const fs::path& folder) {
    recorded_platform_calls().push_back("notify " + folder.generic_string());
}

std::error_code write_new_file(const FolderHandle& folder, const fs::path& name,
                               std::string_view bytes, std::optional<FileTime>,
                               const std::optional<fs::path>&) {
    write_bytes(folder / name, bytes);
    return {};
}

std::error_code replace_file(const FolderHandle& folder, const fs::path& source,
                             const fs::path& target) {
    recorded_platform_calls().push_back("replace " + text_of(folder, target));
    if (target.filename() == refused_replace_name()) {
        return std::make_error_code(std::errc::no_space_on_device);
    }
    std::error_code error;
    fs::rename(folder / source, folder / target, error);
    if (!error) {
        const auto moved = given_attributes().extract(text_of(folder, source));
        given_attributes().erase(text_of(folder, target));
        if (moved) {
            given_attributes()[text_of(folder, target)] = moved.mapped();
        }
    }
    return error;
}

std::error_code remove_file(const FolderHandle& folder, const fs::path& name) {
    std::error_code error;
    fs::remove(folder / name, error);
    given_attributes().erase(text_of(folder, name));
    return error;
}

std::optional<std::string> read_file(const FolderHandle& folder, const fs::path& name,
                                     std::uint64_t, std::error_code& error) {
    error.clear();
    if (file_info(folder, name).kind != FileKind::FILE) {
        return std::nullopt;
    }
    return read_bytes(folder / name);
}

std::string process_tag() {
    return "recorded";
}

bool process_ended(std::string_view) {
    return false;
}

std::string error_text(const std::error_code& error) {
    return error.message();
}

} // namespace kestrix::platform
