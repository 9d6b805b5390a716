#!/usr/bin/env bash
# Sets up a Debian machine, builds the release version of Kestrix and starts its window.
# Without a display the program says so in one line and points to kestrix-cli.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kestrix kestrix-cli
exec build/release/src/kestrix
