// `kestrix-cli covers --force` over the collection bench/covers_bench.sh generates: 200 album
// folders with a 1200 x 1200 JPEG cover each (ten of them two levels down), 20 without. With
// KESTRIX_BENCH_BEFORE_CLI naming another build's kestrix-cli, each round runs that one too, just
// before, so a busy machine slows both alike, and reports this build's time as a ratio of it
// (goal: at most 1.1), on the clock and in the processor time of the run and its workers, the
// steadier measure on a shared machine.

#include "bench_pictures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

// The generated tree, made once for every round.
class Collection final {
public:
    Collection() {
        const QString cover = _scratch.filePath(QStringLiteral("cover.jpg"));
        _ok = _scratch.isValid() && kestrix::write_bench_picture(kestrix::COVER_JPEG, cover);
        const QDir root(tree());
        for (int i = 1; i <= 200 && _ok; ++i) {
            const QString album = i <= 190 ? QStringLiteral("Album %1").arg(i, 3, 10, QChar(u'0'))
                                           : QStringLiteral("Artista %1/Discos/Album").arg(i);
            _ok = root.mkpath(album) &&
                  QFile::copy(cover,
                              root.filePath(album + (i <= 190 ? QStringLiteral("/folder.jpg")
                                                              : QStringLiteral("/cover.jpg"))));
        }
        for (int i = 1; i <= 20 && _ok; ++i) {
            _ok = root.mkpath(QStringLiteral("Sem capa %1").arg(i));
        }
    }

    [[nodiscard]] bool ok() const { return _ok; }
    [[nodiscard]] QString tree() const { return _scratch.filePath(QStringLiteral("tree")); }

private:
    QTemporaryDir _scratch;
    bool _ok = false;
};

struct Took {
    double seconds = 0;
    double processor = 0;
};

// The processor time of the ended children, the runs and their workers.
double children_processor_time() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What one covers run took, nothing when it failed.
std::optional<Took> covers_run(const QString& program, const QString& tree) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double processor = children_processor_time();
    const auto start = std::chrono::steady_clock::now();
    process.start(program, {QStringLiteral("covers"), QStringLiteral("--force"), tree});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return Took{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                children_processor_time() - processor};
}

void covers(benchmark::State& state) {
    static const Collection collection;
    if (!collection.ok()) {
        state.SkipWithError("the collection could not be generated");
        return;
    }
    const QString before = qEnvironmentVariable("KESTRIX_BENCH_BEFORE_CLI");
    Took this_build;
    Took before_build;
    for (auto _ : state) {
        const std::optional<Took> earlier =
            before.isEmpty() ? Took{} : covers_run(before, collection.tree());
        const std::optional<Took> took = covers_run(QStringLiteral(KESTRIX_CLI), collection.tree());
        if (!earlier || !took) {
            state.SkipWithError("covers failed");
            return;
        }
        before_build.seconds += earlier->seconds;
        before_build.processor += earlier->processor;
        this_build.seconds += took->seconds;
        this_build.processor += took->processor;
        state.SetIterationTime(took->seconds);
    }
    const auto rounds = double(state.iterations());
    state.counters["cpu_s"] = this_build.processor / rounds;
    if (!before.isEmpty()) {
        state.counters["before_s"] = before_build.seconds / rounds;
        state.counters["before_cpu_s"] = before_build.processor / rounds;
        state.counters["ratio"] = this_build.seconds / before_build.seconds;
        state.counters["cpu_ratio"] = this_build.processor / before_build.processor;
    }
}

BENCHMARK(covers)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
