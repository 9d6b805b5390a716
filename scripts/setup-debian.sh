#!/usr/bin/env bash
# Installs the Debian packages that Kestrix needs.
# Usage: scripts/setup-debian.sh [--run | --test] [--with-display]
#   --run           only what building and running the program needs (scripts/run.sh)
#   --test          that and what the tests and benchmarks add (the default; scripts/test.sh)
#   --with-display  also the virtual display and tools of scripts/screenshot.sh
# apt-get runs only when something is missing, so a second call costs nothing.
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n
    qt6-svg-dev libqt6svg6 zlib1g-dev
    fonts-dejavu-core
)
test_packages=(
    libgtest-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix wine wine64
    g++-aarch64-linux-gnu
    ntfs-3g exfatprogs exfat-fuse fuse3
)
display_packages=(xvfb xauth x11-utils xdotool imagemagick)

testing=true
display=false
for argument in "$@"; do
    case "$argument" in
        --run) testing=false ;;
        --test) testing=true ;;
        --with-display) display=true ;;
        *)
            echo "usage: $0 [--run | --test] [--with-display]" >&2
            exit 2
            ;;
    esac
done
packages=("${run_packages[@]}")
if $testing; then
    packages+=("${test_packages[@]}")
fi
if $display; then
    packages+=("${display_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
