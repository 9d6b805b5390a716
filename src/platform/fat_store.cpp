#include "attribute_stores.h"
#include "platform.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrix::platform {

namespace {

// The FAT directory entry holds these bits at the same values Windows uses; the kernel adds the
// directory bit itself and refuses to change it.
constexpr std::uint32_t FAT_SETTABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Calls the ioctl on the path itself: a link is not followed, and a FIFO does not block the open.
std::optional<std::uint32_t> call_on(const std::filesystem::path& path, unsigned long request,
                                     std::uint32_t value, AttributeIoctl call) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const int result = call(fd, request, &value);
    ::close(fd);
    return result == 0 ? std::optional(value) : std::nullopt;
}

int kernel_ioctl(int fd, unsigned long request, std::uint32_t* value) {
    return ::ioctl(fd, request, value);
}

} // namespace

std::optional<std::uint32_t> read_fat_attributes(const std::filesystem::path& path,
                                                 AttributeIoctl call) {
    return call_on(path, FAT_IOCTL_GET_ATTRIBUTES, 0, call);
}

void write_fat_attributes(const std::filesystem::path& path, std::uint32_t attributes,
                          AttributeIoctl call) {
    call_on(path, FAT_IOCTL_SET_ATTRIBUTES, attributes & FAT_SETTABLE, call);
}

const AttributeStore FAT_STORE = {
    [](const std::filesystem::path& path) { return read_fat_attributes(path, kernel_ioctl); },
    [](const std::filesystem::path& path, std::uint32_t attributes) {
        write_fat_attributes(path, attributes, kernel_ioctl);
    },
};

} // namespace kestrix::platform
