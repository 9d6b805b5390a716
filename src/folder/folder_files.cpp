#include "folder_files.h"

#include "ascii_case.h"
#include "failure.h"
#include "platform.h"

#include <cerrno>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace kestrix::folder_files {

namespace {

constexpr std::uint32_t REFUSING_FLAGS =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

std::error_code last_error() {
    return {errno ? errno : EIO, std::generic_category()};
}

} // namespace

void fail(const std::string& what, const fs::path& path, const std::error_code& error) {
    throw Failure(what + " '" + utf8_text(path) + "': " + platform::error_text(error));
}

std::vector<fs::path> names_in_folder(const fs::path& folder,
                                      const std::vector<std::string>& names) {
    std::vector<fs::path> found(names.size());
    std::vector<bool> exact(names.size(), false);
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path name = entry->path().filename();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (exact[i] ||
                !same_ascii_name(std::basic_string_view<fs::path::value_type>(name.native()),
                                 names[i])) {
                continue;
            }
            exact[i] = name == fs::path(names[i]);
            if (exact[i] || found[i].empty() || name < found[i]) {
                found[i] = name;
            }
        }
    }
    if (error) {
        fail("Não foi possível ler a pasta", folder, error);
    }
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        paths.push_back(folder / (found[i].empty() ? fs::path(names[i]) : found[i]));
    }
    return paths;
}

void fail_too_large(const fs::path& file) {
    throw Failure("'" + utf8_text(file) +
                  "' tem mais de 1 MiB: grande demais para ser um desktop.ini.");
}

Kind kind_of(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) {
        return Kind::ABSENT;
    }
    if (fs::is_symlink(status)) {
        return Kind::LINK;
    }
    return fs::is_regular_file(status) ? Kind::FILE : Kind::OTHER;
}

std::optional<std::string> small_file_bytes(const fs::path& file, std::error_code& error) {
    error.clear();
    if (kind_of(file) != Kind::FILE) {
        return std::nullopt;
    }
    // A sparse file may claim a gigabyte it does not hold: the size is looked at first.
    const std::uintmax_t size = fs::file_size(file, error);
    if (!error && size > MAX_DESKTOP_INI_BYTES) {
        error = std::make_error_code(std::errc::file_too_large);
    }
    if (error) {
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(MAX_DESKTOP_INI_BYTES + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.is_open() || in.bad()) {
        // Gone since it was looked at, by a restore running beside this one: it is absent.
        if (last_error() != std::errc::no_such_file_or_directory) {
            error = last_error();
        }
        return std::nullopt;
    }
    if (bytes.size() > MAX_DESKTOP_INI_BYTES) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readable_small_file(const fs::path& file) {
    std::error_code error;
    std::optional<std::string> bytes = small_file_bytes(file, error);
    if (error == std::errc::file_too_large) {
        fail_too_large(file);
    }
    if (error) {
        fail("Não foi possível ler", file, error);
    }
    return bytes;
}

std::error_code replace_clearing_flags(const fs::path& source, const fs::path& target) {
    const bool replaces_file = kind_of(target) == Kind::FILE;
    const std::optional<std::uint32_t> earlier =
        replaces_file ? platform::file_attributes(target) : std::nullopt;
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        if (replaces_file) {
            platform::set_file_attributes(target, FILE_ATTRIBUTE_NORMAL);
        }
        error = platform::replace_file(source, target);
        if (!error) {
            return error;
        }
        // An apply running beside this one may have hidden the target again in between.
        const std::optional<std::uint32_t> now = platform::file_attributes(target);
        if (attempt == 4 || !now || !(*now & REFUSING_FLAGS)) {
            break;
        }
    }
    if (earlier) {
        platform::set_file_attributes(target, *earlier);
    }
    return error;
}

void remove_file(const fs::path& file) {
    if (kind_of(file) == Kind::ABSENT) {
        return;
    }
    const std::optional<std::uint32_t> earlier = platform::file_attributes(file);
    platform::set_file_attributes(file, FILE_ATTRIBUTE_NORMAL);
    const std::error_code error = platform::remove_file(file);
    // Windows refuses to delete a file that another restore is deleting at the same moment.
    if (error && kind_of(file) != Kind::ABSENT) {
        if (earlier) {
            platform::set_file_attributes(file, *earlier);
        }
        fail("Não foi possível excluir", file, error);
    }
}

fs::path temporary_name(const fs::path& folder) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string name = ".kestrix-";
    for (std::uint64_t value = random(), i = 0; i < 16; ++i, value >>= 4) {
        name.push_back(DIGITS[value & 0xF]);
    }
    return folder / (name + ".tmp");
}

StagedFile::StagedFile(const fs::path& target, std::string_view bytes, const std::string& what)
    : _target(target) {
    std::error_code error;
    for (int attempt = 0; attempt < 8; ++attempt) {
        _path = temporary_name(target.parent_path());
        error = platform::write_new_file(_path, bytes);
        if (error != std::errc::file_exists) {
            break;
        }
    }
    if (error) {
        _path.clear();
        fail(what, target, error);
    }
}

StagedFile::~StagedFile() {
    if (!_path.empty()) {
        std::error_code ignored;
        fs::remove(_path, ignored);
    }
}

void StagedFile::install(const std::string& what) {
    const std::error_code error = replace_clearing_flags(_path, _target);
    if (error) {
        fail(what, _target, error);
    }
    _path.clear();
}

} // namespace kestrix::folder_files
