#!/usr/bin/env bash
# Peak memory of `kestrix-cli convert` on each large picture of the benchmarks (the 4000 x 3000
# JPEG and WebP, the 6000 x 4000 PNG), above the program's idle footprint (`kestrix-cli --help`),
# against twice the picture's decoded size, and beside `vipsthumbnail -s 256` on the same file
# where it is installed (Debian's libvips-tools): Kestrix's whole peak is meant to be no more.
# Usage: bench/peak_memory.sh [BUILD_DIR]   (default build/release, after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
cli=$build/src/kestrix-cli
maker=$build/bench/make_bench_picture
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Maximum resident set size in KiB, as GNU time reports it.
peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

idle=$(peak "$cli" --help)
printf 'idle (--help)                 %8d KiB\n' "$idle"
missed=0
for picture in jpeg_4000x3000:jpg:12000000 webp_4000x3000:webp:12000000 png_6000x4000:png:24000000; do
    IFS=: read -r name suffix pixels <<<"$picture"
    file=$scratch/$name.$suffix
    "$maker" "$name" "$file"
    convert=$(peak "$cli" convert "$file" "$scratch/icon.ico")
    decoded=$((pixels * 4 / 1024))
    above=$((convert - idle))
    verdict=met
    ((above <= 2 * decoded)) || verdict=MISSED
    printf '%-15s convert, peak %8d KiB, above idle %8d KiB = %s x decoded (goal 2 x: %s)\n' \
        "$name" "$convert" "$above" \
        "$(awk -v a="$above" -v d="$decoded" 'BEGIN { printf "%.2f", a / d }')" "$verdict"
    [[ $verdict == met ]] || missed=1
    if command -v vipsthumbnail >/dev/null; then
        vips=$(peak vipsthumbnail -s 256 -o "$scratch/thumbnail.png" "$file")
        verdict=met
        ((convert <= vips)) || verdict=MISSED
        printf '%-15s vipsthumbnail -s 256, peak %8d KiB (Kestrix at most that: %s)\n' \
            "$name" "$vips" "$verdict"
        [[ $verdict == met ]] || missed=1
    fi
done
exit "$missed"
