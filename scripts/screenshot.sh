#!/usr/bin/env bash
# Shows the built window on a virtual display and saves a picture of it, to look at the layout
# without a desktop. Needs xvfb, xauth, x11-utils and imagemagick (scripts/setup-debian.sh
# --with-display). Usage: scripts/screenshot.sh [OUTPUT.png] (default build/screenshots/window.png);
# KESTRIX_BIN chooses the program (default build/debug/src/kestrix).
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-build/screenshots/window.png}
program=${KESTRIX_BIN:-build/debug/src/kestrix}
if [[ ! -x "$program" ]]; then
    echo "No program at $program: build it first (cmake --build --preset debug --target kestrix)." >&2
    exit 1
fi
for tool in xvfb-run xwininfo import; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/setup-debian.sh --with-display." >&2
        exit 1
    fi
done
mkdir -p "$(dirname "$output")"

# Inside the virtual display: start the window, wait until it is mapped and painted, capture the
# whole screen, close the program.
capture='
    "$1" &
    pid=$!
    for _ in $(seq 100); do
        if xwininfo -name "Kestrix - Norvale" 2>/dev/null | grep -q "IsViewable"; then
            break
        fi
        sleep 0.1
    done
    sleep 1
    import -window root "$2"
    kill "$pid"
    wait "$pid" || true
'
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    bash -c "$capture" capture "$program" "$output"
echo "$output"
