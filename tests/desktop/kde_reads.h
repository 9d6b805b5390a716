#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

// What KDE's own configuration reader (kreadconfig5, Debian's libkf5config-bin) reads for a key
// of a file, as Dolphin reads a folder's .directory: the value and a line end, or a bare line end.
inline std::string kde_reads(const std::filesystem::path& file, const std::string& group,
                             const std::string& key) {
    const std::string command =
        "kreadconfig5 --file '" + file.string() + "' --group '" + group + "' --key '" + key + "'";
    const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        throw std::runtime_error("the test could not run kreadconfig5");
    }
    std::string text;
    char buffer[256];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        text.append(buffer, read);
    }
    return text;
}
