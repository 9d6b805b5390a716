#include "left_scratch.h"

#include <QDir>
#include <QFileInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kestrix {

bool process_gone(qint64 pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// TEMP is the user's own on Windows; a link or junction under our name is still never followed.
bool remove_private_folder(const QString& parent, const QString& name) {
    const QFileInfo folder(QDir(parent).filePath(name));
    if (!folder.isDir() || folder.isSymLink() || folder.isJunction()) {
        return false;
    }
    return QDir(folder.filePath()).removeRecursively();
}

} // namespace kestrix
