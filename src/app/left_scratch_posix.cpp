#include "left_scratch.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

void remove_private_folder(const QString& parent, const QString& name) {
    const int parent_fd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) {
        return;
    }
    const QByteArray entry = QFile::encodeName(name);
    // Opened once, never through a link, and everything below done through that handle: what is
    // checked is what is emptied.
    const int fd =
        ::openat(parent_fd, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    const bool ours = fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
                      (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    DIR* folder = ours ? ::fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::close(parent_fd);
        return;
    }
    while (const dirent* file = ::readdir(folder)) {
        const QByteArray file_name(file->d_name);
        if (file_name != "." && file_name != "..") {
            // A folder inside is none of ours; it fails here and keeps its parent.
            ::unlinkat(fd, file->d_name, 0);
        }
    }
    ::closedir(folder);
    ::unlinkat(parent_fd, entry.constData(), AT_REMOVEDIR);
    ::close(parent_fd);
}

} // namespace kestrix
