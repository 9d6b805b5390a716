#!/usr/bin/env bash
# Checks that every source compiles for ARM64 (Linux on a Raspberry Pi, Windows on ARM): a syntax
# check with the aarch64 cross-compiler and the host's Qt and GLib headers, whose x86 parts do not
# matter here. The Windows-only sources (*_win.cpp) are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

qt=/usr/include/x86_64-linux-gnu/qt6
# A stand-in for the version header the build generates.
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
echo '#define KESTRIX_VERSION "0"' >"$generated/version.h"
# The definitions CMake passes the build.
flags=(-std=c++20 -fsyntax-only -fPIC -Wall -Wextra -Wpedantic -Werror
    -DQT_NO_CAST_TO_ASCII -DQT_NO_CAST_FROM_BYTEARRAY
    -DKESTRIX_WORKER_FROM_PROGRAMS='"../libexec/kestrix/kestrix-worker"' -I"$generated"
    -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" -I"$qt/QtSvg")
read -r -a glib <<<"$(pkg-config --cflags gio-2.0)"
flags+=("${glib[@]}")
while IFS= read -r layer; do
    flags+=(-I"$layer")
done < <(find src -mindepth 1 -type d)

# One compiler a core; the compiler names each source that fails.
find src -name '*.cpp' ! -name '*_win.cpp' -print0 | sort -z |
    xargs -0 -n 1 -P "$(nproc)" aarch64-linux-gnu-g++ "${flags[@]}" ||
    { echo "a source fails on aarch64 (see above)" >&2; exit 1; }
