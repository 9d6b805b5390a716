// Our header first: <windows.h> turns the FILE_ATTRIBUTE_* names into macros of the same values.
#include "platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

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

} // namespace

void set_file_attributes(const std::filesystem::path& path, std::uint32_t attributes) {
    // A refusal changes nothing the caller could act on, so its result is not looked at.
    ::SetFileAttributesW(path.c_str(), attributes);
}

std::optional<std::uint32_t> file_attributes(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return attributes;
}

bool keeps_file_attributes(const std::filesystem::path&) {
    return true;
}

void notify_folder_changed(const std::filesystem::path& folder) {
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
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
