#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kestrix need.
# apt-get runs only when something is missing, so a second call costs nothing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n
    libgtest-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix wine wine64
    g++-aarch64-linux-gnu
    fonts-dejavu-core
    ntfs-3g exfatprogs exfat-fuse fuse3
)
if [[ "${1:-}" == "--with-display" ]]; then
    packages+=(xvfb xauth x11-utils xdotool imagemagick)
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
