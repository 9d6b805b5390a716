// Writes one of the benchmark pictures to a file, for measurements outside the benchmark.

#include "bench_pictures.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// Exits with 0 once the picture is written, 1 when writing fails and 2 on wrong arguments.
int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const kestrix::BenchPicture* picture = nullptr;
    for (const kestrix::BenchPicture* known : kestrix::BENCH_PICTURES) {
        // The count is tested first, so args[0] is read only when it exists; a wrong count leaves
        // picture null. The known picture sets the encoding, whatever suffix FILE has.
        if (args.size() == 2 && args[0] == QLatin1String(known->name)) {
            picture = known;
        }
    }
    if (picture == nullptr) {
        std::fprintf(stderr, "Usage: make_bench_picture NAME FILE, NAME one of:");
        for (const kestrix::BenchPicture* known : kestrix::BENCH_PICTURES) {
            std::fprintf(stderr, " %s", known->name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    return kestrix::write_bench_picture(*picture, args[1]) ? 0 : 1;
}
