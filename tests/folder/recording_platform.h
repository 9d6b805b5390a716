#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the folder code asked of the platform, in order: "attributes <path> <value>",
// "replace <target>" or "notify <path>".
std::vector<std::string>& recorded_platform_calls();

// A target name whose replacement the platform refuses as a full disk would; empty for none.
std::string& refused_replace_name();

// Flags the drive does not keep for names that begin with forgetful_name(): they are missing when
// read back. Empty for none.
std::string& forgetful_name();
std::uint32_t& forgotten_flags();
