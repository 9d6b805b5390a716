#!/usr/bin/env bash
# Installs the Debian packages that Kestrix needs.
# Usage: scripts/setup-debian.sh [--run | --package | --test] [--with-display]
#   --run           only what building and running the program needs (scripts/run.sh)
#   --package       that and what building the Debian package adds (scripts/package.sh)
#   --test          all that and what the tests and benchmarks add (the default; scripts/test.sh)
#   --with-display  also the virtual display and tools of scripts/screenshot.sh
# apt-get runs only when something is missing, so a second call costs nothing.
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n
    qt6-svg-dev libqt6svg6 zlib1g-dev libspng-dev libwebp-dev
    libglib2.0-dev libfontconfig-dev
    fonts-dejavu-core
)
# dpkg-shlibdeps computes the package's dependencies.
package_packages=(dpkg-dev)
test_packages=(
    desktop-file-utils appstream mandoc groff-base file
    libgtest-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis imagemagick
    g++-aarch64-linux-gnu
    ntfs-3g exfatprogs exfat-fuse fuse3
    dbus gvfs libglib2.0-bin libkf5config-bin
    clang libclang-rt-14-dev clang-format
)
display_packages=(xvfb xauth x11-utils xdotool imagemagick nautilus attr)

packaging=true
testing=true
display=false
for argument in "$@"; do
    case "$argument" in
        --run) packaging=false testing=false ;;
        --package) packaging=true testing=false ;;
        --test) packaging=true testing=true ;;
        --with-display) display=true ;;
        *)
            echo "usage: $0 [--run | --package | --test] [--with-display]" >&2
            exit 2
            ;;
    esac
done
packages=("${run_packages[@]}")
if $packaging; then
    packages+=("${package_packages[@]}")
fi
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
