// Conversion and preview of large pictures, each measured against the decode of the same file,
// and the resampling alone with each kernel set the processor runs.

#include "bench_pictures.h"
#include "image_to_ico.h"
#include "lanczos.h"
#include "path_text.h"
#include "picture.h"
#include "preview_image.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using kestrix::BenchPicture;

struct Goal final {
    std::string work;
    const BenchPicture* picture;
    double ratio;
};

std::string key(const std::string& work, const BenchPicture& picture) {
    return work + "/" + picture.name;
}

// The console table, then every goal as a ratio of two medians (or of two single runs without
// repetitions) from this same run, so a busy machine slows both sides alike.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text, to be pasted into notes as it is.
    explicit RatioReporter(std::vector<Goal> goals)
        : ConsoleReporter(OO_Tabular), _goals(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && !_medians.contains(name))) {
                (median ? _medians : _singles)[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %10s %10s %8s %6s\n", "work / picture", "time", "decode", "ratio",
                    "goal");
        for (const Goal& goal : _goals) {
            const double work = time_of(key(goal.work, *goal.picture));
            const double decode = time_of(key("decode", *goal.picture));
            if (work <= 0.0 || decode <= 0.0) {
                continue;
            }
            const double ratio = work / decode;
            std::printf("%-34s %8.1f ms %7.1f ms %7.2fx %5.1fx %s\n",
                        key(goal.work, *goal.picture).c_str(), work, decode, ratio, goal.ratio,
                        ratio <= goal.ratio ? "met" : "MISSED");
        }
    }

private:
    double time_of(const std::string& name) const {
        if (const auto found = _medians.find(name); found != _medians.end()) {
            return found->second;
        }
        const auto found = _singles.find(name);
        return found == _singles.end() ? 0.0 : found->second;
    }

    std::vector<Goal> _goals;
    std::map<std::string, double> _medians;
    std::map<std::string, double> _singles;
};

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QTemporaryDir dir;
    std::map<std::string, QString> files;
    const std::vector<const BenchPicture*> pictures{&kestrix::JPEG_PHOTO, &kestrix::WEBP_PHOTO,
                                                    &kestrix::PNG_PICTURE};
    for (const BenchPicture* picture : pictures) {
        std::fprintf(stderr, "Writing the %s picture...\n", picture->name);
        const QString path = dir.filePath(QString::fromLatin1(picture->name) + u'.' +
                                          QString::fromLatin1(picture->format));
        if (!dir.isValid() || !kestrix::write_bench_picture(*picture, path)) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return 1;
        }
        files[picture->name] = path;
    }
    const std::filesystem::path icon = kestrix::to_path(dir.filePath(QStringLiteral("icon.ico")));

    // Real time: the conversion works on more than one thread.
    const auto add = [](const std::string& name, auto body) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [body](benchmark::State& state) {
                                         for (auto _ : state) {
                                             body();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    std::vector<Goal> goals;
    for (const BenchPicture* picture : pictures) {
        const std::filesystem::path path = kestrix::to_path(files[picture->name]);
        // The whole picture decoded: what every conversion cost before reading at the icon's size.
        add(key("decode", *picture),
            [path] { benchmark::DoNotOptimize(kestrix::read_raster_picture(path)); });
        add(key("image_to_ico", *picture), [path, icon] { kestrix::image_to_ico(path, icon); });
        add(key("preview", *picture), [path] {
            benchmark::DoNotOptimize(
                kestrix::preview_image(kestrix::read_picture(path, kestrix::preview_size)));
        });
        // Every block of a lossy WebP is decoded, streamed or not (no decoder can skip one): the
        // resampling comes on top. The others cost less than their whole decode.
        const double goal = picture == &kestrix::WEBP_PHOTO ? 1.5 : 1.0;
        goals.push_back({"image_to_ico", picture, goal});
        goals.push_back({"preview", picture, goal});
    }
    // The decoded photo to the icon's six sizes, as image_to_ico resamples it, so that the cost of
    // the plain kernels on processors without SIMD is known beside the others.
    const QImage photo =
        kestrix::read_raster_picture(kestrix::to_path(files[kestrix::JPEG_PHOTO.name]));
    std::vector<QSize> sizes;
    for (const int side : kestrix::ICON_SIZES) {
        sizes.emplace_back(side, side);
    }
    for (const kestrix::LanczosKernels& kernels : kestrix::supported_lanczos_kernels()) {
        add(key(std::string("resample_") + kernels.name, kestrix::JPEG_PHOTO),
            [&photo, sizes, kernels] {
                benchmark::DoNotOptimize(kestrix::resample_lanczos(photo, sizes, kernels));
            });
    }
    RatioReporter reporter(std::move(goals));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
