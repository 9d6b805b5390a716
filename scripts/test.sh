#!/usr/bin/env bash
# Sets up a Debian machine, checks the sources' layout, builds everything and runs every test: the
# native build with sanitizers, each fuzz target for 20 s (Clang; scripts/fuzz.sh runs longer), the
# release build (benchmarks are built, not run) with its install and Debian package checked, the
# Windows cross-build whose tests run under Wine with its ZIP and installer checked in a fresh Wine
# prefix, and a syntax check of every source for ARM64.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh --test
scripts/check-format.sh

cmake --preset debug
cmake --build --preset debug
ctest --preset debug
scripts/fuzz.sh all 20

cmake --preset release
cmake --build --preset release
scripts/check-install.sh build/release

cmake --preset windows
cmake --build --preset windows
ctest --preset windows
scripts/check-windows-install.sh build/windows build/release

scripts/check-aarch64.sh
