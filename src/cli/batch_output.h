#pragma once

#include "batch.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace kestrix {

// A batch as kestrix-cli prints it: each result's line on standard output ("Erro: " before a
// failure), each warning on standard error after "Aviso: " and the folder, and while the batch
// runs, on a terminal, one self-updating progress line on standard error (a pipe or a log file
// gets none of it).
class PrintedBatch final : public BatchObserver {
public:
    PrintedBatch();
    PrintedBatch(const PrintedBatch&) = delete;
    PrintedBatch& operator=(const PrintedBatch&) = delete;
    ~PrintedBatch() override;

    void found(std::size_t folders) override;
    void working(std::size_t done, const std::filesystem::path& folder) override;
    void finished(const std::filesystem::path& folder, const FolderResult& result) override;

    // The end: the progress line goes, the summary is printed on standard output, then each
    // failure again on standard error. Returns the exit status: 1 when anything failed, 0
    // otherwise.
    int end(const BatchReport& report);

private:
    void _write(const std::string& line);
    void _clear();

    const bool _shown;
    const std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
    std::size_t _total = 0;
    std::size_t _length = 0;
};

} // namespace kestrix
