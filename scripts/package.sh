#!/usr/bin/env bash
# Sets up a Debian machine with what building the package needs and builds the Debian package
# build/run/kestrix_<version>_<arch>.deb from the run preset. Install it with
# `sudo apt-get install ./build/run/kestrix_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh --package
cmake --preset run >/dev/null
cmake --build --preset run
cd build/run
cpack -G DEB
