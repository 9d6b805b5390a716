#include "left_scratch.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestrix {

void remove_private_folder(const QString& parent, const QString& name,
                           bool (*own_file)(const QString& name)) {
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
    const bool private_folder = fd >= 0 && ::fstat(fd, &status) == 0 &&
                                status.st_uid == ::geteuid() &&
                                (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    DIR* folder = private_folder ? ::fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::close(parent_fd);
        return;
    }
    // Everything in it is looked at before anything goes: a folder holding anything but our
    // files is not ours to empty.
    std::vector<std::string> files;
    bool ours = true;
    while (const dirent* file = ::readdir(folder)) {
        const std::string file_name(file->d_name);
        if (file_name == "." || file_name == "..") {
            continue;
        }
        struct stat file_status {};
        ours = ours && own_file(QFile::decodeName(file->d_name)) &&
               ::fstatat(fd, file->d_name, &file_status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(file_status.st_mode) && file_status.st_uid == ::geteuid();
        files.push_back(file_name);
    }
    if (ours) {
        for (const std::string& file : files) {
            ::unlinkat(fd, file.c_str(), 0);
        }
        ::unlinkat(parent_fd, entry.constData(), AT_REMOVEDIR);
    }
    ::closedir(folder);
    ::close(parent_fd);
}

} // namespace kestrix
