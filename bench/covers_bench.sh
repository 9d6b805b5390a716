#!/usr/bin/env bash
# `kestrix-cli covers` on a generated collection: 200 album folders with a 1200 x 1200 JPEG cover
# each (ten of them two levels down), 20 without. Reports, in one run:
#   - covers on the fresh tree against one `kestrix-cli apply` process per folder, in sequence,
#     on a copy of the same tree (goal: at least 2.5 x faster);
#   - a second covers over the unchanged tree (goal: at most 5 % of the first run's time);
#   - the peak memory of the first covers run (goal: no more than a single convert of the cover
#     plus one decoded cover per extra worker).
# Usage: bench/covers_bench.sh [BUILD_DIR]   (default build/release, after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
cli=$(realpath "$build/src/kestrix-cli")
maker=$build/bench/make_bench_picture
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$maker" jpeg_1200x1200 "$scratch/cover.jpg"

# The tree, once: 190 albums beside each other, 10 two levels down, 20 folders without a cover.
tree=$scratch/tree
for i in $(seq -w 1 190); do
    mkdir -p "$tree/Album $i"
    cp "$scratch/cover.jpg" "$tree/Album $i/folder.jpg"
done
for i in $(seq -w 1 10); do
    mkdir -p "$tree/Artista $i/Discos/Album"
    cp "$scratch/cover.jpg" "$tree/Artista $i/Discos/Album/cover.jpg"
done
for i in $(seq -w 1 20); do
    mkdir -p "$tree/Sem capa $i"
done
cp -a "$tree" "$scratch/per_folder"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# GNU time's report of one run: wall-clock seconds and peak resident memory in KiB.
measured() {
    /usr/bin/time -f '%e %M' -o "$scratch/time.txt" "$@" >/dev/null 2>"$scratch/err.txt" || {
        cat "$scratch/err.txt" >&2
        return 1
    }
    cat "$scratch/time.txt"
}

read -r _ idle < <(measured "$cli" --help)
read -r _ convert < <(measured "$cli" convert "$scratch/cover.jpg" "$scratch/cover.ico")

start=$(now)
read -r _ covers_peak < <(measured "$cli" covers "$tree")
covers_time=$(seconds "$start" "$(now)")

start=$(now)
measured "$cli" covers "$tree" >/dev/null
second_time=$(seconds "$start" "$(now)")

start=$(now)
while IFS= read -r -d '' cover; do
    "$cli" apply "$(dirname "$cover")" "$cover" >/dev/null
done < <(find "$scratch/per_folder" \( -name folder.jpg -o -name cover.jpg \) -print0 | sort -z)
apply_time=$(seconds "$start" "$(now)")

workers=$(nproc)
decoded=$((1200 * 1200 * 4 / 1024))
memory_goal=$((convert + (workers - 1) * decoded))
ratio=$(awk -v a="$apply_time" -v c="$covers_time" 'BEGIN { printf "%.2f", a / c }')
share=$(awk -v s="$second_time" -v c="$covers_time" 'BEGIN { printf "%.1f", 100 * s / c }')
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo MISSED; fi; }

printf '%-44s %10s\n' "covers, fresh tree ($workers workers)" "$covers_time s"
printf '%-44s %10s\n' 'apply, one process per folder' "$apply_time s"
printf '%-44s %10s   goal >= 2.5 x: %s\n' 'ratio' "$ratio x" "$(verdict "$ratio >= 2.5")"
printf '%-44s %10s   goal <= 5 %%: %s\n' 'covers, unchanged tree' \
    "$second_time s = $share %" "$(verdict "$share <= 5")"
printf '%-44s %10s\n' 'peak memory, --help (idle)' "$idle KiB"
printf '%-44s %10s\n' 'peak memory, convert of one cover' "$convert KiB"
printf '%-44s %10s   goal <= %d KiB (convert + %d x %d KiB): %s\n' 'peak memory, covers' \
    "$covers_peak KiB" "$memory_goal" "$((workers - 1))" "$decoded" \
    "$(verdict "$covers_peak <= $memory_goal")"
