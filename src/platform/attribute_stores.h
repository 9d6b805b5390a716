#pragma once

// Where a POSIX file system keeps Windows attributes. Each store reads and writes them in the
// place that file system's own Windows driver uses; platform_posix.cpp picks one per file system.
// Every store works on an open descriptor, so it changes the file that was opened and nothing a
// link leads to.

#include <cstdint>
#include <optional>
#include <system_error>

namespace kestrix::platform {

struct AttributeStore {
    // The set the store holds; nothing when this file system does not answer in this place.
    std::optional<std::uint32_t> (*read)(int fd);
    // Replaces the whole set, keeping the bits the file system requires; the reason when refused.
    std::error_code (*write)(int fd, std::uint32_t attributes);
};

// Samba's and Wine's `user.DOSATTRIB`: any file system with user extended attributes.
extern const AttributeStore DOS_ATTRIB_STORE;
// NTFS through ntfs-3g: `system.ntfs_attrib_be`.
extern const AttributeStore NTFS_3G_STORE;
// NTFS through the kernel's ntfs3 driver: `system.ntfs_attrib`, which every ntfs3 version has.
extern const AttributeStore NTFS3_STORE;
// SMB through the kernel's cifs client: `user.cifs.dosattrib`, sent to the server as set.
extern const AttributeStore CIFS_STORE;
// FAT, and exFAT where the kernel has them: FAT_IOCTL_GET_ATTRIBUTES / FAT_IOCTL_SET_ATTRIBUTES.
extern const AttributeStore FAT_STORE;

// The store that keeps the attributes of the file open as `fd` on a file system of the `statfs`
// type given: the first of that type's rows whose store answers for the file, the last row's for
// a type without rows; nullptr where none answers, as the file system then keeps none.
const AttributeStore* store_for(std::uint32_t file_system_type, int fd);

// The FAT store's two ioctls take the kernel call as a parameter, so tests can stand in for a
// FAT drive that this kernel cannot mount.
using AttributeIoctl = int (*)(int fd, unsigned long request, std::uint32_t* value);
[[nodiscard]] std::optional<std::uint32_t> read_fat_attributes(int fd, AttributeIoctl call);
[[nodiscard]] std::error_code write_fat_attributes(int fd, std::uint32_t attributes,
                                                   AttributeIoctl call);

} // namespace kestrix::platform
