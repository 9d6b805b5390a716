/*
 * Prints a batch as its events arrive, sharing the terminal between lasting result lines and one
 * progress line that is rewritten in place. The length of the text last drawn is the state that
 * ties it together: whatever prints a lasting line erases the progress first, and the next
 * progress event draws it again. Nothing here locks, so calls must not overlap.
 */
#include "batch_output.h"

#include "failure.h"
#include "interruption.h"
#include "printable.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t PROGRESS_WIDTH = 79;
// The descriptor, not the stream: the stream may be filtered (library_lines.h) and have none.
constexpr int STANDARD_ERROR = 2;

// Scales the time spent by folders left over folders done: 3 of 9 in 45 s gives 45 * 6 / 3 = 90,
// shown as ", faltam 1 min 30 s".
std::string time_left(Clock::duration elapsed, std::size_t done, std::size_t total) {
    if (done == 0) {
        return {};
    }
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                          elapsed * static_cast<double>(total - done) / static_cast<double>(done))
                          .count();
    const std::string minutes = left >= 60 ? std::to_string(left / 60) + " min " : "";
    return ", faltam " + minutes + std::to_string(left % 60) + " s";
}

} // namespace

PrintedBatch::PrintedBatch() : _shown(isatty(STANDARD_ERROR) != 0) {}

PrintedBatch::~PrintedBatch() {
    // Takes the progress line away even when end() was not reached; after end() it does nothing.
    _clear();
}

// Must come before working() reports a finished folder: the time left subtracts the folders done
// from this total, unsigned.
void PrintedBatch::found(std::size_t folders) {
    _total = folders;
}

void PrintedBatch::working(std::size_t done, const std::filesystem::path& folder) {
    if (!_shown) {
        return;
    }
    std::string line = std::to_string(done) + "/" + std::to_string(_total) +
                       time_left(Clock::now() - _start, done, _total) + ": ";
    std::string name = printable(utf8_text(folder));
    // The end of a long path says more than its start; the cut never splits a character.
    if (line.size() + name.size() > PROGRESS_WIDTH) {
        // Keeps at most the last 39 bytes, then skips UTF-8 continuation bytes so that the kept
        // part starts on a whole character.
        std::size_t cut = name.size() - std::min(name.size(), PROGRESS_WIDTH / 2);
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        name = "…" + name.substr(cut);
    }
    line += name;
    _write(line);
}

void PrintedBatch::finished(const std::filesystem::path& folder, const FolderResult& result) {
    _clear();
    // The line as it is: print_line escapes all of it, as the failure's text may quote a name too.
    if (result.outcome == Outcome::DONE) {
        print_line(stdout, folder_line(folder, result));
    } else if (result.outcome != Outcome::UNCHANGED && result.outcome != Outcome::STOPPED) {
        print_line(stdout, "Erro: " + folder_line(folder, result));
    }
    // Warnings are printed whatever the outcome, also for a folder that gets no result line.
    for (const std::string& warning : result.warnings) {
        print_line(stderr, "Aviso: " + utf8_text(folder) + ": " + warning);
    }
    check_output(stdout);
}

void PrintedBatch::_write(const std::string& line) {
    std::fprintf(stderr, "\r%s\r%s", std::string(_length, ' ').c_str(), line.c_str());
    std::fflush(stderr);
    _length = line.size();
}

// Without a terminal nothing is ever drawn, the length stays 0 and no control characters reach a
// pipe or log. Writing the empty line sets it back to 0, so a second call is harmless.
void PrintedBatch::_clear() {
    if (_length > 0) {
        _write({});
    }
}

int PrintedBatch::end(const BatchReport& report) {
    _clear();
    std::printf("%s\n", report.summary.c_str());
    check_output(stdout);
    for (const std::string& failure : report.failures) {
        print_line(stderr, "Erro: " + failure);
    }
    check_output(stderr);
    return report.failures.empty() ? 0 : 1;
}

} // namespace kestrix
