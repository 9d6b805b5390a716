#include "platform.h"
#include "process_identity.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <io.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <utility>

namespace kestrix::platform {

namespace {

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Runs a change of a file's name until it succeeds or fails for good. A file that someone holds
// open for a moment (an indexer, a virus scanner, an apply beside ours) refuses to be replaced or
// deleted until it is closed, so such a refusal is tried again for about a tenth of a second.
template <typename Change> std::error_code change_name(Change change) {
    for (int attempt = 1;; ++attempt) {
        if (change()) {
            return {};
        }
        const DWORD error = ::GetLastError();
        if (attempt == 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return {static_cast<int>(error), std::system_category()};
        }
        ::Sleep(5);
    }
}

HANDLE handle_of(const FolderHandle& folder) {
    return reinterpret_cast<HANDLE>(folder.native());
}

// A handle, closed when it goes.
class Handle final {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (is_open()) {
            ::CloseHandle(_handle);
        }
    }
    bool is_open() const { return _handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return _handle; }
    HANDLE release() { return std::exchange(_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE _handle;
};

std::filesystem::path path_in(const FolderHandle& folder, const std::filesystem::path& name) {
    return name.empty() ? folder.path() : folder / name;
}

// Everyone else may read and write what we hold open, but no one may rename or delete it
// meanwhile: that is what keeps a folder where it was opened.
constexpr DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A name in the folder opened itself, a link or junction never followed; the folder's own handle
// is not used, so the result is always closed by its owner.
Handle open_name(const FolderHandle& folder, const std::filesystem::path& name, DWORD access) {
    return Handle(::CreateFileW(
        path_in(folder, name).c_str(), access, SHARING | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileTime file_time(const FILETIME& time) {
    // 100-nanosecond ticks since 1601 against nanoseconds since 1970.
    constexpr std::int64_t TICKS_TO_1970 = 116444736000000000LL;
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return FileTime(std::chrono::nanoseconds((ticks - TICKS_TO_1970) * 100));
}

FILETIME windows_time(FileTime time) {
    constexpr std::int64_t TICKS_TO_1970 = 116444736000000000LL;
    const auto ticks =
        static_cast<std::uint64_t>(time.time_since_epoch().count() / 100 + TICKS_TO_1970);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

FileKind kind_of_attributes(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return FileKind::LINK;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::FOLDER : FileKind::FILE;
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return info;
}

// A folder opened for what the folder code does with it: listing, and its own attributes where
// the user may change them.
FolderHandle open_folder_handle(const std::filesystem::path& path, DWORD flags,
                                std::error_code& error) {
    error.clear();
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (const DWORD access :
         {DWORD{FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES},
          DWORD{FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES}}) {
        handle = ::CreateFileW(path.c_str(), access, SHARING, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // Told apart by callers on every system: nothing there, or no folder.
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                    ? std::make_error_code(std::errc::no_such_file_or_directory)
                : code == ERROR_DIRECTORY ? std::make_error_code(std::errc::not_a_directory)
                                          : last_error();
        return {};
    }
    FolderHandle folder(reinterpret_cast<std::intptr_t>(handle), path);
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = information(handle);
    if (!info || kind_of_attributes(info->dwFileAttributes) != FileKind::FOLDER) {
        error = info && (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? std::make_error_code(std::errc::too_many_symbolic_link_levels)
                    : std::make_error_code(std::errc::not_a_directory);
        return {};
    }
    return folder;
}

} // namespace

std::wstring machine_identity() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
    DWORD length = static_cast<DWORD>(name.size());
    if (!::GetComputerNameW(name.data(), &length)) {
        length = 0;
    }
    return {name.data(), length};
}

std::uint64_t current_process() {
    return ::GetCurrentProcessId();
}

bool process_gone(std::uint64_t id) {
    if (id == 0 || id > MAXDWORD) {
        return false;
    }
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

void FolderHandle::_close_native(std::intptr_t native) noexcept {
    ::CloseHandle(reinterpret_cast<HANDLE>(native));
}

// The lock is a file of ours in the folder that no one else may open while we hold it. A folder
// opened as Windows opens folders (backup semantics) takes no byte-range lock, as LockFileEx
// wants a file's data; and sharing the folder's own handle less would also shut out Explorer
// watching it and our own renames into it. Share modes are kept by the file system, so a
// second Kestrix on another machine or in another session meets the lock on a shared drive too,
// and the file goes with the last handle, a killed run's included. Explorer sees a hidden file
// for as long as a change lasts.
constexpr wchar_t LOCK_NAME[] = L".kestrix.lock";

std::error_code FolderHandle::_lock_native() const {
    const std::filesystem::path file = _path / LOCK_NAME;
    const HANDLE lock = ::CreateFileW(
        file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        _lock = reinterpret_cast<std::intptr_t>(lock);
        return {};
    }
    const DWORD code = ::GetLastError();
    // Held, or being deleted as its holder lets go: a file whose deletion is pending refuses
    // every open.
    if (code == ERROR_SHARING_VIOLATION ||
        (code == ERROR_ACCESS_DENIED &&
         (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ||
          ::GetLastError() == ERROR_ACCESS_DENIED))) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return {static_cast<int>(code), std::system_category()};
}

void FolderHandle::_unlock_native() const noexcept {
    if (_lock != CLOSED) {
        ::CloseHandle(reinterpret_cast<HANDLE>(_lock));
        _lock = CLOSED;
    }
}

FolderHandle open_folder(const std::filesystem::path& path, std::error_code& error) {
    return open_folder_handle(path, 0, error);
}

FolderHandle open_subfolder(const FolderHandle& parent, const std::filesystem::path& name,
                            std::error_code& error) {
    // Links, junctions and mounted volumes are all reparse points: none is entered.
    return open_folder_handle(parent / name, FILE_FLAG_OPEN_REPARSE_POINT, error);
}

std::vector<FolderEntry> folder_entries(const FolderHandle& folder, std::error_code& error) {
    error.clear();
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder.path() / L"*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        error = last_error();
        return {};
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({found.cFileName, kind_of_attributes(found.dwFileAttributes)});
        }
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        error = last_error();
        entries.clear();
    }
    ::FindClose(search);
    return entries;
}

namespace {

// What read makes of a name in the folder (the folder itself for an empty name), given a handle
// on it and what the system keeps of it; nothing when it cannot be looked at.
template <typename Read>
auto looked_at(const FolderHandle& folder, const std::filesystem::path& name, Read read)
    -> std::optional<decltype(read(HANDLE{}, BY_HANDLE_FILE_INFORMATION{}))> {
    const Handle own =
        name.empty() ? Handle(INVALID_HANDLE_VALUE) : open_name(folder, name, FILE_READ_ATTRIBUTES);
    const HANDLE handle = name.empty() ? handle_of(folder) : own.get();
    const std::optional<BY_HANDLE_FILE_INFORMATION> info =
        handle == INVALID_HANDLE_VALUE ? std::nullopt : information(handle);
    if (!info) {
        return std::nullopt;
    }
    return read(handle, *info);
}

} // namespace

FileInfo file_info(const FolderHandle& folder, const std::filesystem::path& name) {
    return looked_at(
               folder, name,
               [](HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
                   FILE_BASIC_INFO basic{};
                   const FileTime changed =
                       ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                           ? file_time({static_cast<DWORD>(basic.ChangeTime.LowPart),
                                        static_cast<DWORD>(basic.ChangeTime.HighPart)})
                           : file_time(info.ftLastWriteTime);
                   return FileInfo{kind_of_attributes(info.dwFileAttributes),
                                   info.nNumberOfLinks,
                                   (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                                   file_time(info.ftLastWriteTime),
                                   changed,
                                   info.dwVolumeSerialNumber,
                                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
               })
        .value_or(FileInfo{});
}

std::optional<FileTime> modified_time(const std::filesystem::path& path) {
    const Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARING | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::optional<BY_HANDLE_FILE_INFORMATION> info =
        file.is_open() ? information(file.get()) : std::nullopt;
    if (!info) {
        return std::nullopt;
    }
    return file_time(info->ftLastWriteTime);
}

std::optional<std::uint64_t> mount_of(const FolderHandle&) {
    return 0;
}

std::error_code set_file_attributes(const FolderHandle& folder, const std::filesystem::path& name,
                                    std::uint32_t attributes) {
    const Handle own = name.empty()
                           ? Handle(INVALID_HANDLE_VALUE)
                           : open_name(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    const HANDLE handle = name.empty() ? handle_of(folder) : own.get();
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = information(handle);
    if (!info) {
        return last_error();
    }
    // A link's own flags would change what it shows, and Windows takes them from what it points to.
    if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    // Zero would leave the set unchanged; NORMAL is how an empty set is given.
    const DWORD settings = attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = settings != 0 ? settings : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return last_error();
    }
    return {};
}

std::optional<std::uint32_t> file_attributes(const FolderHandle& folder,
                                             const std::filesystem::path& name) {
    return looked_at(folder, name, [](HANDLE, const BY_HANDLE_FILE_INFORMATION& info) {
        return std::uint32_t{info.dwFileAttributes};
    });
}

bool keeps_file_attributes(const FolderHandle&) {
    return true;
}

void notify_folder_changed(const std::filesystem::path& folder) {
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
}

std::error_code write_new_file(const FolderHandle& folder, const std::filesystem::path& name,
                               std::string_view bytes, std::optional<FileTime> modified,
                               const std::optional<std::filesystem::path>&) {
    const std::filesystem::path file = folder / name;
    // Hidden from the start: until it takes a name of the user's it is ours alone.
    Handle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!handle.is_open()) {
        return last_error();
    }
    std::error_code failure;
    while (!bytes.empty() && !failure) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (::WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) {
            bytes.remove_prefix(written);
        } else {
            failure = last_error();
        }
    }
    if (!failure && modified) {
        // The file works without its time, so a file system that refuses it is no failure.
        const FILETIME time = windows_time(*modified);
        ::SetFileTime(handle.get(), nullptr, nullptr, &time);
    }
    if (!failure && !::FlushFileBuffers(handle.get())) {
        failure = last_error();
    }
    ::CloseHandle(handle.release());
    if (failure) {
        ::DeleteFileW(file.c_str());
    }
    return failure;
}

std::error_code replace_file(const FolderHandle& folder, const std::filesystem::path& source,
                             const std::filesystem::path& target) {
    // The folder cannot be renamed while its handle is open, so both paths stay in it.
    return change_name([&] {
        return ::MoveFileExW((folder / source).c_str(), (folder / target).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
}

std::error_code remove_file(const FolderHandle& folder, const std::filesystem::path& name) {
    const std::error_code error =
        change_name([&] { return ::DeleteFileW((folder / name).c_str()); });
    if (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND) {
        return {};
    }
    return error;
}

namespace {

// A plain file in the folder opened for reading, never through a link; an empty handle, with no
// reason, when the name holds something else or nothing.
Handle open_plain(const FolderHandle& folder, const std::filesystem::path& name,
                  std::error_code& error, BY_HANDLE_FILE_INFORMATION& info) {
    error.clear();
    Handle handle = open_name(folder, name, GENERIC_READ);
    if (!handle.is_open()) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            error = {static_cast<int>(code), std::system_category()};
        }
        return Handle(INVALID_HANDLE_VALUE);
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> found = information(handle.get());
    if (!found) {
        error = last_error();
        return Handle(INVALID_HANDLE_VALUE);
    }
    if (kind_of_attributes(found->dwFileAttributes) != FileKind::FILE) {
        return Handle(INVALID_HANDLE_VALUE);
    }
    info = *found;
    return Handle(handle.release());
}

} // namespace

std::optional<std::string> read_file(const FolderHandle& folder, const std::filesystem::path& name,
                                     std::uint64_t max_bytes, std::error_code& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    const Handle file = open_plain(folder, name, error, info);
    if (!file.is_open()) {
        return std::nullopt;
    }
    if (((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(max_bytes) + 1, '\0');
    std::size_t filled = 0;
    DWORD got = 0;
    while (filled < bytes.size() &&
           ::ReadFile(file.get(), bytes.data() + filled,
                      static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30)),
                      &got, nullptr) &&
           got > 0) {
        filled += got;
    }
    if (got != 0 && filled < bytes.size()) {
        error = last_error();
        return std::nullopt;
    }
    bytes.resize(filled);
    if (bytes.size() > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    return bytes;
}

OpenedFile open_file(const FolderHandle& folder, const std::filesystem::path& name,
                     std::error_code& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle file = open_plain(folder, name, error, info);
    if (!file.is_open()) {
        if (!error) {
            error = std::make_error_code(std::errc::invalid_argument);
        }
        return {};
    }
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        error = std::make_error_code(std::errc::too_many_files_open);
        return {};
    }
    file.release();
    return {descriptor, file_time(info.ftLastWriteTime)};
}

void allow_many_open_files() {
    // Windows sets no small number of open handles to begin with.
}

std::optional<std::size_t> open_files_left() {
    // A process may hold millions of handles.
    return std::nullopt;
}

std::vector<std::filesystem::path> command_line_arguments(int, char*[]) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::filesystem::path> paths;
    for (int i = 1; arguments && i < count; ++i) {
        paths.emplace_back(arguments[i]);
    }
    ::LocalFree(arguments);
    return paths;
}

std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes) {
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    std::error_code failure;
    while (!bytes.empty() && !failure) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            bytes.remove_prefix(written);
        } else {
            failure = last_error();
        }
    }
    if (!failure && !::FlushFileBuffers(handle)) {
        failure = last_error();
    }
    ::CloseHandle(handle);
    if (failure) {
        ::DeleteFileW(file.c_str());
    }
    return failure;
}

std::error_code replace_file(const std::filesystem::path& source,
                             const std::filesystem::path& target) {
    return change_name([&] {
        return ::MoveFileExW(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
}

std::error_code remove_file(const std::filesystem::path& file) {
    const std::error_code error = change_name([&] { return ::DeleteFileW(file.c_str()); });
    if (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND) {
        return {};
    }
    return error;
}

std::optional<std::string> native_error_text(const std::error_code& error) {
    if (error.category() != std::system_category()) {
        return std::nullopt;
    }
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                          nullptr, nullptr);
    return utf8;
}

} // namespace kestrix::platform
