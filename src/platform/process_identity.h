#pragma once

// What each system tells of this machine and its processes, for the tags of process_tag.cpp.

#include <cstdint>
#include <filesystem>

namespace kestrix::platform {

// Text that tells this machine apart from others that may share a folder, in the system's own
// characters; it changes when the machine starts again where process numbers start again too.
std::filesystem::path::string_type machine_identity();

// This process's number.
std::uint64_t current_process();

} // namespace kestrix::platform
