#!/usr/bin/env bash
# Peak memory of `kestrix-cli convert` on the 6000 x 4000 PNG of the benchmarks, above the
# program's idle footprint (`kestrix-cli --help`), against twice the picture's decoded size.
# Usage: bench/peak_memory.sh [BUILD_DIR]   (default build/release, after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
cli=$build/src/kestrix-cli
maker=$build/bench/make_bench_picture
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$maker" png_6000x4000 "$scratch/picture.png"

# Maximum resident set size in KiB, as GNU time reports it.
peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

idle=$(peak "$cli" --help)
convert=$(peak "$cli" convert "$scratch/picture.png" "$scratch/icon.ico")
decoded=$((6000 * 4000 * 4 / 1024))
above=$((convert - idle))

printf 'idle (--help)          %8d KiB\n' "$idle"
printf 'convert, peak          %8d KiB\n' "$convert"
printf 'above idle             %8d KiB = %s x the decoded RGBA size (%d KiB)\n' "$above" \
    "$(awk -v a="$above" -v d="$decoded" 'BEGIN { printf "%.2f", a / d }')" "$decoded"
if ((above <= 2 * decoded)); then
    echo 'goal (at most 2 x): met'
else
    echo 'goal (at most 2 x): MISSED'
    exit 1
fi
