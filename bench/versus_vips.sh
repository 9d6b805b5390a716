#!/usr/bin/env bash
# `kestrix-cli convert` (six sizes and the ICO) against `vipsthumbnail -s 256` (one 256 px
# picture), side by side in one run: ROUNDS pairs (default 7), the two alternated so that a busy
# machine slows both alike; the medians of their wall-clock times and the ratio, per picture.
# Goals: at most 0.8 x vips on the 4000 x 3000 JPEG and WebP, at most 1.0 x on the 6000 x 4000 PNG.
# Then the least any conversion of the WebP can take, where dwebp is there (Debian's webp).
# Needs Debian's libvips-tools.
# Usage: bench/versus_vips.sh [BUILD_DIR]   (default build/release, after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
rounds=${ROUNDS:-7}
cli=$build/src/kestrix-cli
maker=$build/bench/make_bench_picture
command -v vipsthumbnail >/dev/null || { echo 'vipsthumbnail is missing (libvips-tools)'; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Milliseconds one command takes.
elapsed() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

missed=0
printf '%-15s %12s %12s %8s %6s\n' picture kestrix vips ratio goal
for picture in jpeg_4000x3000:jpg:0.8 webp_4000x3000:webp:0.8 png_6000x4000:png:1.0; do
    IFS=: read -r name suffix goal <<<"$picture"
    file=$scratch/$name.$suffix
    "$maker" "$name" "$file"
    ours=()
    theirs=()
    for ((round = 0; round < rounds; ++round)); do
        ours+=("$(elapsed "$cli" convert "$file" "$scratch/icon.ico")")
        theirs+=("$(elapsed vipsthumbnail -s 256 -o "$scratch/thumbnail.png" "$file")")
    done
    kestrix=$(printf '%s\n' "${ours[@]}" | median)
    vips=$(printf '%s\n' "${theirs[@]}" | median)
    ratio=$(awk -v k="$kestrix" -v v="$vips" 'BEGIN { printf "%.2f", k / v }')
    verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r <= g) ? "met" : "MISSED" }')
    printf '%-15s %9s ms %9s ms %7sx %5sx %s\n' "$name" "$kestrix" "$vips" "$ratio" "$goal" "$verdict"
    [[ $verdict == met ]] || missed=1
    if [[ $name == webp_* ]]; then
        webp_file=$file webp_height=${name#*x} webp_vips=$vips
    fi
done

# libwebp decoding every block of the photo with nothing written but a column 16 pixels wide
# (the entropy decoding of its one token partition cannot be split or skipped), plus what a
# conversion costs beyond its decoding (a 16 x 16 WebP: both processes, the ICO, the write).
if command -v dwebp >/dev/null; then
    "$maker" webp_16x16 "$scratch/speck.webp"
    decoding=()
    rest=()
    for ((round = 0; round < rounds; ++round)); do
        decoding+=("$(elapsed dwebp -crop 0 0 16 "$webp_height" -yuv "$webp_file" -o "$scratch/column.yuv")")
        rest+=("$(elapsed "$cli" convert "$scratch/speck.webp" "$scratch/icon.ico")")
    done
    decoded=$(printf '%s\n' "${decoding[@]}" | median)
    beyond=$(printf '%s\n' "${rest[@]}" | median)
    floor=$(awk -v d="$decoded" -v b="$beyond" -v v="$webp_vips" 'BEGIN { printf "%.2f", (d + b) / v }')
    printf 'least for the WebP: %s ms decoding + %s ms beyond it = %sx vips\n' "$decoded" "$beyond" "$floor"
fi
exit "$missed"
