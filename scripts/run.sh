#!/usr/bin/env bash
# Sets up a Debian machine, builds the release version of Kestrix and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kestrix kestrix-cli

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kestrix precisa de uma tela gráfica (DISPLAY ou WAYLAND_DISPLAY); sem ela, use build/release/src/kestrix-cli --help." >&2
    exit 1
fi
exec build/release/src/kestrix
