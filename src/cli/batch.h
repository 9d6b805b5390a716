#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What became of one folder of a batch. DONE and FAILED print a line; UNREADABLE is a folder the
// walk could not list; STOPPED one an interruption stopped before it changed anything, counted
// with the folders left.
enum class Outcome { DONE, UNCHANGED, FAILED, UNREADABLE, STOPPED };

struct FolderResult {
    Outcome outcome;
    std::string text;                    // what was done, or the reason of the failure
    std::vector<std::string> warnings{}; // what the folder should know though it succeeded
};

// Runs work(index) for every folder on `workers` threads. Each result's line goes to standard
// output in the folders' order as soon as the ones before it are known, each of its warnings to
// standard error after "Aviso: " and the folder; while the batch runs, a
// terminal on standard error shows one progress line. Returns the results in the folders' order:
// those of the first folders only when the run was interrupted (interruption.h), which begins no
// other folder.
std::vector<FolderResult> run_batch(const std::vector<std::filesystem::path>& folders,
                                    unsigned workers,
                                    const std::function<FolderResult(std::size_t index)>& work);

// How many results have the outcome.
std::size_t count(const std::vector<FolderResult>& results, Outcome outcome);

// "1 pasta", "3 pastas": the number and the word that goes with it.
std::string counted(std::size_t number, std::string_view one, std::string_view many);

// Prints the summary on standard output, with the number of folders that could not be listed
// where there were any and of those an interruption left (results shorter than folders), then
// each failure again with its reason on standard error, and returns the exit status: 1 when
// anything failed, 0 otherwise.
int finish_batch(const std::string& summary, const std::vector<std::filesystem::path>& folders,
                 const std::vector<FolderResult>& results);

} // namespace kestrix
