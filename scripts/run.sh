#!/usr/bin/env bash
# Sets up a Debian machine with what running needs, builds the release version of Kestrix (the
# window and kestrix-cli, without tests or benchmarks) and starts its window.
# Without a display the program says so in one line and points to kestrix-cli.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh --run
cmake --preset run >/dev/null
cmake --build --preset run --target kestrix kestrix-cli
exec build/run/src/kestrix
