#pragma once

#include <QStringList>

#include <filesystem>
#include <vector>

namespace kestrix {

// Runs the command the arguments name (program name left out; paths holds the same arguments as
// paths, exact on every system) and returns the exit status: 0 success, 1 failure, 2 wrong usage.
int run_command(const QStringList& args, const std::vector<std::filesystem::path>& paths);

} // namespace kestrix
