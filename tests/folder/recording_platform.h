#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the folder code asked of the platform, in order: "attributes <path> <value>" or
// "notify <path>".
std::vector<std::string>& recorded_platform_calls();
