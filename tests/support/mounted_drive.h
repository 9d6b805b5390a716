#pragma once

// File systems mounted for a test (Linux). Mounting takes root: a run without it skips and says
// so. As root every mount must work, since the test command installs each tool used here
// (scripts/setup-debian.sh), so a mount that fails is the test's own failure, with the reason.

#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#define KESTRIX_MOUNTING_OR_SKIP()                                                                 \
    if (::geteuid() != 0) {                                                                        \
        GTEST_SKIP() << "mounting a file system needs root";                                       \
    }

// One file system mounted at a folder of the test's (made when missing), unmounted and its image
// let go however the test ends. Each mount_* call mounts it once, a failure telling why.
class MountedDrive {
public:
    explicit MountedDrive(std::filesystem::path point) : _point(std::move(point)) {
        std::filesystem::create_directories(_point);
    }
    ~MountedDrive() {
        if (_fuse && _mounted) {
            _mounted = !_run("fusermount -u " + _quoted(_point));
        }
        if (_mounted) {
            ::umount2(_point.c_str(), MNT_DETACH);
        }
        if (!_loop_device.empty()) {
            (void)_run("losetup -d " + _loop_device);
        }
    }
    MountedDrive(const MountedDrive&) = delete;
    MountedDrive& operator=(const MountedDrive&) = delete;

    const std::filesystem::path& path() const { return _point; }

    // An empty tmpfs that holds `size` bytes: a small one is a full disk.
    testing::AssertionResult mount_tmpfs(std::uintmax_t size) {
        return _kernel_mount("kestrix-test", "tmpfs", 0, "size=" + std::to_string(size));
    }
    // The folder given, seen again at the mount point.
    testing::AssertionResult mount_bind(const std::filesystem::path& folder) {
        return _kernel_mount(folder.c_str(), nullptr, MS_BIND, {});
    }
    // NTFS as ntfs-3g serves it, on an image of `size` bytes beside the mount point.
    testing::AssertionResult mount_ntfs_3g(std::uintmax_t size) {
        _fuse = true;
        const std::string image = _quoted(_image(size));
        testing::AssertionResult made = _run("mkfs.ntfs -F -Q " + image);
        if (made) {
            made = _run("ntfs-3g " + image + " " + _quoted(_point));
        }
        _mounted = bool(made);
        return made;
    }
    // exFAT as exfat-fuse serves it, on a loop device over an image of `size` bytes.
    testing::AssertionResult mount_exfat_fuse(std::uintmax_t size) {
        _fuse = true;
        testing::AssertionResult made = _run("losetup -f --show " + _quoted(_image(size)));
        if (made) {
            _loop_device = made.message();
            made = _run("mkfs.exfat " + _loop_device);
        }
        if (made) {
            made = _run("mount.exfat-fuse " + _loop_device + " " + _quoted(_point));
        }
        _mounted = bool(made);
        return made;
    }

private:
    testing::AssertionResult _kernel_mount(const char* source, const char* type,
                                           unsigned long flags, const std::string& options) {
        if (::mount(source, _point.c_str(), type, flags,
                    options.empty() ? nullptr : options.c_str()) != 0) {
            return testing::AssertionFailure() << "cannot mount " << (type ? type : source)
                                               << " at " << _point << ": " << std::strerror(errno);
        }
        _mounted = true;
        return testing::AssertionSuccess();
    }

    // An empty image file beside the mount point.
    std::filesystem::path _image(std::uintmax_t size) const {
        std::filesystem::path image = _point;
        image += ".img";
        write_bytes(image, {});
        std::filesystem::resize_file(image, size);
        return image;
    }

    static std::string _quoted(const std::filesystem::path& path) {
        // Appended piece by piece: GCC 12 at -O2 warns falsely on "'" + text + "'".
        std::string text = "'";
        text += path.string();
        text += '\'';
        return text;
    }

    // Runs a shell command: on success its output, on failure that and the command.
    static testing::AssertionResult _run(const std::string& command) {
        std::string output;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            return testing::AssertionFailure() << "cannot run " << command;
        }
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) {
            output += buffer.data();
        }
        const int status = ::pclose(pipe);
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        if (status != 0) {
            return testing::AssertionFailure() << command << " failed: " << output;
        }
        return testing::AssertionSuccess() << output;
    }

    std::filesystem::path _point;
    std::string _loop_device;
    bool _fuse = false;
    bool _mounted = false;
};
