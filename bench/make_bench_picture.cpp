// Writes one of the benchmark pictures to a file, for measurements outside the benchmark.

#include "bench_pictures.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const kestrix::BenchPicture* picture = nullptr;
    if (args.size() == 2) {
        for (const kestrix::BenchPicture* known :
             {&kestrix::JPEG_PHOTO, &kestrix::PNG_PICTURE, &kestrix::COVER_JPEG}) {
            if (args[0] == QLatin1String(known->name)) {
                picture = known;
            }
        }
    }
    if (picture == nullptr) {
        std::fprintf(stderr, "Usage: make_bench_picture %s|%s|%s FILE\n", kestrix::JPEG_PHOTO.name,
                     kestrix::PNG_PICTURE.name, kestrix::COVER_JPEG.name);
        return 2;
    }
    return kestrix::write_bench_picture(*picture, args[1]) ? 0 : 1;
}
