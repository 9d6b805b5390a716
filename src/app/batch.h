#pragma once

#include "picture_worker.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What became of one folder of a batch. DONE and FAILED are told; UNREADABLE is a folder the
// walk could not list; STOPPED one a stop request stopped before it changed anything, counted
// with the folders left.
enum class Outcome { DONE, UNCHANGED, FAILED, UNREADABLE, STOPPED };

struct FolderResult {
    Outcome outcome;
    std::string text;                    // what was done, or the reason of the failure
    std::vector<std::string> warnings{}; // what the folder should know though it succeeded
};

// What a batch tells while it runs, all on the thread that called run_batch: kestrix-cli prints
// it, the window shows it.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // The folders to work on, once the walk has found them all.
    virtual void found(std::size_t folders) = 0;
    // Now and then while folders are at work: how many are done, and one being worked on.
    virtual void working(std::size_t done, const std::filesystem::path& folder) = 0;
    // A folder's result, in the folders' order, as soon as those before it are known.
    virtual void finished(const std::filesystem::path& folder, const FolderResult& result) = 0;
};

// The end of a batch, in the same words for kestrix-cli and the window.
struct BatchReport {
    std::string summary;               // the counts, and what was left unread or undone
    std::vector<std::string> failures; // each as folder_line has it
    bool stopped = false;              // a stop request left folders undone
};

// Runs work(index) for every folder on `workers` threads, telling the observer. Once stop()
// answers true no folder is begun and the ones begun are finished. Returns the results in the
// folders' order: those of the first folders only when the run was stopped.
std::vector<FolderResult> run_batch(const std::vector<std::filesystem::path>& folders,
                                    unsigned workers,
                                    const std::function<FolderResult(std::size_t index)>& work,
                                    BatchObserver& observer, const StopAsked& stop);

// How many results have the outcome.
std::size_t count(const std::vector<FolderResult>& results, Outcome outcome);

// "1 pasta", "3 pastas": the number and the word that goes with it.
std::string counted(std::size_t number, std::string_view one, std::string_view many);

// "PASTA: what became of it".
std::string folder_line(const std::filesystem::path& folder, const FolderResult& result);

// The report of a batch whose counts `summary` says: with the number of folders that could not
// be listed where there were any and of those a stop left (results shorter than folders), and
// every failure with its folder.
BatchReport batch_report(const std::string& summary,
                         const std::vector<std::filesystem::path>& folders,
                         const std::vector<FolderResult>& results);

} // namespace kestrix
