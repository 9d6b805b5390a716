/*
 * Finds the path of an open folder from its descriptor and proves it before returning it. The link
 * under /proc/self/fd gives the text, a walk from the root opens it name by name, and the folder
 * reached must be the one held. The proof is of that moment; a later rename can undo it.
 */
#include "held_path.h"

#include "failure.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace kestrix::held_path {

namespace {

[[noreturn]] void fail_moved(const fs::path& path) {
    throw Failure("o caminho '" + utf8_text(path) +
                  "' não leva mais à pasta (ela foi movida ou trocada por uma ligação durante o "
                  "trabalho)");
}

} // namespace

fs::path path_now(const platform::FolderHandle& folder) {
    const int fd = static_cast<int>(folder.native());
    const std::string record = "/proc/self/fd/" + std::to_string(fd);
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(record.c_str(), text.data(), text.size());
    // readlink cuts a long path without an error, so a full buffer counts as too long.
    if ((length < 0 && errno == ENAMETOOLONG) || length >= PATH_MAX) {
        throw Failure("o caminho de '" + utf8_text(folder.path()) +
                      "' é longo demais para o sistema, e o serviço de metadados só conhece uma "
                      "pasta pelo caminho");
    }
    if (length < 0) {
        fail_moved(folder.path());
    }
    text.resize(static_cast<std::size_t>(length));
    const fs::path path(text);
    // relative_path() would let a relative text be walked from the root as well.
    if (!path.is_absolute()) {
        fail_moved(folder.path());
    }
    // Every name on the way opened from the one before it, none followed when it is a link.
    int step = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const fs::path& name : path.relative_path()) {
        if (step < 0) {
            break;
        }
        const int next =
            ::openat(step, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(step);
        // A failed open leaves -1 here, which ends the walk and fails the check below.
        step = next;
    }
    struct stat reached {};
    struct stat held {};
    // Inode numbers repeat between file systems, so the device must match too.
    const bool leads_there = step >= 0 && ::fstat(step, &reached) == 0 && ::fstat(fd, &held) == 0 &&
                             reached.st_dev == held.st_dev && reached.st_ino == held.st_ino;
    if (step >= 0) {
        ::close(step);
    }
    if (!leads_there) {
        fail_moved(path);
    }
    return path;
}

} // namespace kestrix::held_path
