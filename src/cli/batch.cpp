/*
 * Runs one job per folder on several threads and prints the outcomes in folder order from the
 * calling thread alone. Workers take indexes from a shared counter and store each result in its
 * own slot under one mutex. The caller sleeps on a condition variable, prints the unbroken run of
 * filled slots and redraws a progress line in between. A closing step then prints the summary,
 * repeats the failures and picks the exit status; it pairs results with folders by index, so both
 * must keep the same order.
 */
#include "batch.h"

#include "failure.h"
#include "interruption.h"
#include "joined_thread.h"
#include "printable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// Counted in UTF-8 bytes, not columns, so a name with accents is cut a little sooner. A line that
// wrapped could not be erased, as \r goes back only to the start of the current row.
constexpr std::size_t PROGRESS_WIDTH = 79;
// The descriptor, not the stream: the stream may be filtered (library_lines.h) and have none.
constexpr int STANDARD_ERROR = 2;

// The line as it is: print_line escapes all of it, as the failure's text may quote a name too.
std::string result_line(const std::filesystem::path& folder, const FolderResult& result) {
    // UNCHANGED and STOPPED would get the prefix too, but both callers leave those outcomes out
    // before they come here.
    const std::string prefix = result.outcome == Outcome::DONE ? "" : "Erro: ";
    return prefix + utf8_text(folder) + ": " + result.text;
}

// Assumes the folders left take as long on average as those done: 2 of 10 done in 30 s gives 30 *
// 8 / 2 = 120, shown as ", faltam 2 min 0 s". With none done there is no average, and the division
// would be by zero. done must not pass total, as the subtraction is unsigned.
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

// One self-updating line on standard error, only when that is a terminal: a pipe or a log file
// gets none of it.
class ProgressLine {
public:
    ProgressLine() : _shown(isatty(STANDARD_ERROR) != 0) {}

    void show(std::size_t done, std::size_t total, const std::filesystem::path& current) {
        if (!_shown) {
            return;
        }
        std::string line = std::to_string(done) + "/" + std::to_string(total) +
                           time_left(Clock::now() - _start, done, total) + ": ";
        std::string name = printable(utf8_text(current));
        // The end of a long path says more than its start; the cut never splits a character.
        if (line.size() + name.size() > PROGRESS_WIDTH) {
            // Keeps at most the last 39 bytes: a name of 100 bytes is cut at 61. If that byte is a
            // UTF-8 continuation byte (10xxxxxx), the cut moves forward to the next character's
            // first byte.
            std::size_t cut = name.size() - std::min(name.size(), PROGRESS_WIDTH / 2);
            while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
                ++cut;
            }
            name = "…" + name.substr(cut);
        }
        line += name;
        write(line);
    }

    void clear() {
        if (_shown) {
            write({});
        }
    }

private:
    void write(const std::string& line) {
        // Blanks out the previous text before writing the new one, or a shorter line would leave
        // the old one's tail on screen. An empty line therefore erases and leaves the cursor at
        // the start of the row.
        std::fprintf(stderr, "\r%s\r%s", std::string(_length, ' ').c_str(), line.c_str());
        std::fflush(stderr);
        _length = line.size();
    }

    bool _shown;
    Clock::time_point _start = Clock::now();
    std::size_t _length = 0;
};

} // namespace

std::vector<FolderResult> run_batch(const std::vector<std::filesystem::path>& folders,
                                    unsigned workers,
                                    const std::function<FolderResult(std::size_t index)>& work) {
    std::vector<std::optional<FolderResult>> results(folders.size());
    std::mutex mutex;
    std::condition_variable finished;
    // Indexes go out in rising order, and a worker asks interrupted() before it takes one, so the
    // folders begun are always the first ones of the list, without gaps.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> current{0};
    std::size_t done = 0;
    unsigned working = workers;
    // Declared after the state the workers capture by reference, so it is destroyed before that
    // state.
    std::vector<JoinedThread> threads;
    for (unsigned worker = 0; worker < workers; ++worker) {
        threads.push_back(start_joined_thread([&] {
            // Once interrupted no folder is begun; the ones begun are finished.
            for (std::size_t index; !interrupted() && (index = next++) < folders.size();) {
                current = index;
                FolderResult result = work(index);
                const std::lock_guard lock(mutex);
                results[index] = std::move(result);
                ++done;
                finished.notify_one();
            }
            // Changed under the mutex, so the caller cannot test the count, miss this notification
            // and then sleep on a stale value.
            const std::lock_guard lock(mutex);
            --working;
            finished.notify_one();
        }));
    }

    ProgressLine progress;
    std::unique_lock lock(mutex);
    std::size_t printed = 0;
    // Every folder begun has its result, so an interrupted batch ends with the folders before the
    // first one not begun.
    while (printed < folders.size() && (working > 0 || results[printed])) {
        // Wakes for the next result in order, for the last worker leaving, or after 250 ms, which
        // keeps the time left moving during a slow folder. A later folder's result does not end
        // the wait: it stays in its slot until its turn. The mutex is free only during this wait;
        // while lines are printed, workers that finish must wait to store their results.
        finished.wait_for(lock, std::chrono::milliseconds(250),
                          [&] { return results[printed].has_value() || working == 0; });
        if (results[printed]) {
            progress.clear();
        }
        for (; printed < folders.size() && results[printed]; ++printed) {
            const FolderResult& result = *results[printed];
            if (result.outcome != Outcome::UNCHANGED && result.outcome != Outcome::STOPPED) {
                print_line(stdout, result_line(folders[printed], result));
            }
            for (const std::string& warning : result.warnings) {
                print_line(stderr, "Aviso: " + utf8_text(folders[printed]) + ": " + warning);
            }
        }
        check_output(stdout);
        if (printed < folders.size() && working > 0) {
            progress.show(done, folders.size(), folders[current]);
        }
    }
    lock.unlock();
    progress.clear();

    // Only the printed prefix is handed back, so the size of the returned list tells how many
    // folders were begun.
    std::vector<FolderResult> known;
    for (std::size_t i = 0; i < printed; ++i) {
        known.push_back(std::move(*results[i]));
    }
    return known;
}

std::size_t count(const std::vector<FolderResult>& results, Outcome outcome) {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(),
                      [&](const FolderResult& result) { return result.outcome == outcome; }));
}

std::string counted(std::size_t number, std::string_view one, std::string_view many) {
    return std::to_string(number) + " " + std::string(number == 1 ? one : many);
}

int finish_batch(const std::string& summary, const std::vector<std::filesystem::path>& folders,
                 const std::vector<FolderResult>& results) {
    const std::size_t unreadable = count(results, Outcome::UNREADABLE);
    const std::string unread =
        unreadable == 0
            ? ""
            : "; " + counted(unreadable, "pasta não pôde ser lida", "pastas não puderam ser lidas");
    // Folders never begun plus those stopped before any change: 10 folders with 7 results, one of
    // them STOPPED, leave 10 - 7 + 1 = 4.
    const std::size_t left = folders.size() - results.size() + count(results, Outcome::STOPPED);
    const std::string stopped =
        left == 0
            ? ""
            : "; interrompido, " + counted(left, "pasta ficou", "pastas ficaram") + " por fazer";
    std::printf("%s%s%s.\n", summary.c_str(), unread.c_str(), stopped.c_str());
    check_output(stdout);
    // Folders left by an interruption do not count as failures, so they alone keep the status at
    // 0.
    bool failed = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].outcome == Outcome::FAILED || results[i].outcome == Outcome::UNREADABLE) {
            print_line(stderr, result_line(folders[i], results[i]));
            failed = true;
        }
    }
    check_output(stderr);
    return failed ? 1 : 0;
}

} // namespace kestrix
