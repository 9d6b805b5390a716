/*
 * Spreads a list of folders over worker threads while the calling thread passes their results to
 * the observer in list order. Workers claim indexes from a shared counter and store results under
 * a mutex; the caller waits on a condition variable and tells a result once all earlier ones are
 * there. The reporting functions then turn the results, matched to folders by position, into the
 * closing text.
 */
#include "batch.h"

#include "failure.h"
#include "joined_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kestrix {

std::vector<FolderResult> run_batch(const std::vector<std::filesystem::path>& folders,
                                    unsigned workers,
                                    const std::function<FolderResult(std::size_t index)>& work,
                                    BatchObserver& observer, const StopAsked& stop) {
    observer.found(folders.size());
    std::vector<std::optional<FolderResult>> results(folders.size());
    std::mutex mutex;
    std::condition_variable finished;
    // Stop is asked before an index is claimed, so a claimed index is always worked and the
    // folders begun form an unbroken run from the first.
    std::atomic<std::size_t> next{0};
    // Holds a claimed index or the initial 0, so folders[current] stays in range whenever there
    // are folders.
    std::atomic<std::size_t> current{0};
    std::size_t done = 0;
    unsigned working = workers;
    std::vector<JoinedThread> threads;
    for (unsigned worker = 0; worker < workers; ++worker) {
        threads.push_back(start_joined_thread([&] {
            // Once stopped no folder is begun; the ones begun are finished.
            for (std::size_t index; !stop() && (index = next++) < folders.size();) {
                current = index;
                FolderResult result = work(index);
                const std::lock_guard lock(mutex);
                results[index] = std::move(result);
                ++done;
                finished.notify_one();
            }
            const std::lock_guard lock(mutex);
            --working;
            finished.notify_one();
        }));
    }

    std::unique_lock lock(mutex);
    std::size_t told = 0;
    // Every folder begun has its result, so a stopped batch ends with the folders before the
    // first one not begun.
    while (told < folders.size() && (working > 0 || results[told])) {
        // The timeout lets working() be told even when nothing finishes. If folder 2 ends before
        // folder 1, the loop keeps waiting for folder 1 and then tells both.
        finished.wait_for(lock, std::chrono::milliseconds(250),
                          [&] { return results[told].has_value() || working == 0; });
        for (; told < folders.size() && results[told]; ++told) {
            // The mutex is held during observer calls, so a slow observer delays workers that want
            // to store a result.
            observer.finished(folders[told], *results[told]);
        }
        if (told < folders.size() && working > 0) {
            observer.working(done, folders[current]);
        }
    }
    lock.unlock();

    std::vector<FolderResult> known;
    // No worker touches a result already told, so these can be moved out without the lock.
    for (std::size_t i = 0; i < told; ++i) {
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

std::string folder_line(const std::filesystem::path& folder, const FolderResult& result) {
    return utf8_text(folder) + ": " + result.text;
}

BatchReport batch_report(const std::string& summary,
                         const std::vector<std::filesystem::path>& folders,
                         const std::vector<FolderResult>& results) {
    const std::size_t unreadable = count(results, Outcome::UNREADABLE);
    const std::string unread =
        unreadable == 0
            ? ""
            : "; " + counted(unreadable, "pasta não pôde ser lida", "pastas não puderam ser lidas");
    // With 10 folders, 7 results and one of them STOPPED, 3 + 1 = 4 are left. More results than
    // folders would wrap the unsigned subtraction.
    const std::size_t left = folders.size() - results.size() + count(results, Outcome::STOPPED);
    const std::string stopped =
        left == 0
            ? ""
            : "; interrompido, " + counted(left, "pasta ficou", "pastas ficaram") + " por fazer";
    BatchReport report{summary + unread + stopped + ".", {}, left > 0};
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].outcome == Outcome::FAILED || results[i].outcome == Outcome::UNREADABLE) {
            report.failures.push_back(folder_line(folders[i], results[i]));
        }
    }
    return report;
}

} // namespace kestrix
