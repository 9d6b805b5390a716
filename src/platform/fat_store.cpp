#include "attribute_stores.h"
#include "platform.h"

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include <cerrno>

using namespace kestrix::file_attributes;

namespace kestrix::platform {

namespace {

// The FAT directory entry holds these bits at the same values Windows uses; the kernel adds the
// directory bit itself and refuses to change it.
constexpr std::uint32_t FAT_SETTABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

int kernel_ioctl(int fd, unsigned long request, std::uint32_t* value) {
    return ::ioctl(fd, request, value);
}

} // namespace

std::optional<std::uint32_t> read_fat_attributes(int fd, AttributeIoctl call) {
    std::uint32_t value = 0;
    return call(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0 ? std::optional(value) : std::nullopt;
}

std::error_code write_fat_attributes(int fd, std::uint32_t attributes, AttributeIoctl call) {
    std::uint32_t value = attributes & FAT_SETTABLE;
    if (call(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

const AttributeStore FAT_STORE = {
    [](int fd) { return read_fat_attributes(fd, kernel_ioctl); },
    [](int fd, std::uint32_t attributes) {
        return write_fat_attributes(fd, attributes, kernel_ioctl);
    },
};

} // namespace kestrix::platform
