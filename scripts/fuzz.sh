#!/usr/bin/env bash
# Fuzzes the parsers of outside bytes (tests/fuzz) with libFuzzer: builds the fuzz preset with
# Clang once, then runs each target from its corpus for the time given.
# Usage: scripts/fuzz.sh [TARGET] [SECONDS]
#   TARGET   desktop_ini, picture, ico or svg; all (the default) runs each in turn
#   SECONDS  how long each target runs (default 60)
# Inputs that reach new code are kept in build/fuzz/corpus/TARGET, outside the repository. A
# finding (a crash, a sanitizer's report, a broken property, an input slower than the timeout or
# one that needs more memory than the limit) stops the run; its input is kept in
# build/fuzz/findings/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(desktop_ini picture ico svg)
target=${1:-all}
seconds=${2:-60}
if [[ $target == all ]]; then
    targets=("${all_targets[@]}")
elif [[ " ${all_targets[*]} " == *" $target "* ]]; then
    targets=("$target")
else
    echo "usage: $0 [all | desktop_ini | picture | ico | svg] [SECONDS]" >&2
    exit 2
fi
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [TARGET] [SECONDS]: SECONDS is a whole number above 0" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target "${targets[@]/%/_fuzz}"

# The program's own bounds: every picture or document is converted within seconds (many under
# the sanitizers' slowdown) and within twice its 1 GiB of decoded pixels.
limits=(-timeout=10 -rss_limit_mb=2048)
# No leak check at the fuzzer's end: LeakSanitizer's own tracer has crashed there ("Tracer caught
# signal 11"), which libFuzzer reports as a finding of an empty input. Every corpus input is
# replayed under LeakSanitizer by the debug tests instead.
limits+=(-detect_leaks=0)
# Each picture's icon is written through a save file, which syncs it to disk: in memory that costs
# nothing.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for name in "${targets[@]}"; do
    work=build/fuzz/corpus/$name
    findings=build/fuzz/findings/$name
    log=build/fuzz/$name.log
    mkdir -p "$work" "$findings"
    dictionary=()
    if [[ -f tests/fuzz/$name.dict ]]; then
        dictionary=(-dict="tests/fuzz/$name.dict")
    fi
    echo "Fuzzing $name for $seconds s (log: $log)"
    if ! "build/fuzz/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" "${limits[@]}" \
        "${dictionary[@]}" -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "The $name fuzzer found an input that fails, kept in $findings/." >&2
        echo "Replay it: build/fuzz/tests/fuzz/${name}_fuzz $findings/<file>" >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|slowest_unit_time_sec|peak_rss_mb)' "$log"
done
