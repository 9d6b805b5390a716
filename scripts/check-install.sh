#!/usr/bin/env bash
# Checks what a user installs, from a built release folder (build/release unless given): the
# install into a temporary prefix with the programs running from there, the desktop entry, the
# AppStream metadata and the manual page with their own validators, and the Debian package's
# files and computed dependencies read back with dpkg-deb. Stops at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")

fail() {
    echo "check-install: FAILED: $*" >&2
    exit 1
}
passed() {
    echo "check-install: ok: $*"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
app_id=$(sed -n 's/^set(KESTRIX_APP_ID \(.*\))$/\1/p' CMakeLists.txt)
[[ -n $version && -n $app_id ]] || fail "no version or application id found"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# The files a user needs, relative to the prefix.
expected=(
    bin/kestrix
    bin/kestrix-cli
    libexec/kestrix/kestrix-worker
    share/kestrix/folder_icon.ico
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/kestrix-cli.1
)
for side in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${side}x$side/apps/$app_id.png")
done

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "cmake --install left out $file"
done
passed "cmake --install lays out ${#expected[@]} files"

for side in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${side}x$side/apps/$app_id.png
    file -b "$png" | grep -q "^PNG image data, $side x $side, 8-bit/color RGBA" ||
        fail "$png is not a $side px RGBA PNG: $(file -b "$png")"
done
passed "hicolor icons at 16 to 256 px"

# It exits 0 on warnings: they fail here too. Its hint on the two main categories stays, as
# the entry belongs to both.
notes=$(desktop-file-validate "$prefix/share/applications/$app_id.desktop" 2>&1) ||
    fail "desktop-file-validate: $notes"
! grep -Eq '(error|warning):' <<<"$notes" || fail "desktop-file-validate: $notes"
passed "desktop-file-validate"

appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metadata names no release $version"
passed "appstreamcli validate --no-net"

manual=$prefix/share/man/man1/kestrix-cli.1
mandoc -T lint "$manual" || fail "mandoc -T lint"
groff_notes=$(groff -ww -z -man -K utf8 "$manual" 2>&1)
[[ -z $groff_notes ]] || fail "groff -ww -z: $groff_notes"
grep -q "^\.TH KESTRIX\\\\-CLI 1 .* \"Kestrix $version\"" "$manual" ||
    fail "the manual page's header names no version $version"
passed "manual page clean for mandoc -T lint and groff -ww -z"

# The programs run from the installed tree, far from the build folder.
cli=$prefix/bin/kestrix-cli
printed=$(cd "$work" && "$cli" --version) || fail "kestrix-cli --version exited with $?"
[[ $printed == "kestrix-cli $version" ]] ||
    fail "kestrix-cli --version printed '$printed', not 'kestrix-cli $version'"
(cd "$work" && "$cli" convert "$prefix/share/icons/hicolor/48x48/apps/$app_id.png" icon.ico) \
    >/dev/null || fail "kestrix-cli convert exited with $?"
# An icon file header (reserved 0, type 1) with six images.
header=$(od -A n -t x1 -N 6 "$work/icon.ico" | tr -d ' ')
[[ $header == 000001000600 ]] || fail "kestrix-cli convert wrote no six-image icon ($header)"
passed "kestrix-cli --version and convert (through its picture worker) run from the installed tree"

# The Debian package, with the dependencies dpkg-shlibdeps computes from the binaries.
rm -f "$build"/kestrix_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB"
debs=("$build"/kestrix_"$version"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no kestrix_${version}_<arch>.deb"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Package) == kestrix ]] || fail "the package is not named kestrix"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${expected[@]}"; do
    grep -qx "\./usr/$file" <<<"$contents" || fail "the package holds no /usr/$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
depend_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# Computed from the binaries (SVG among them), and the image-format plugins named by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 \
    qt6-image-formats-plugins; do
    grep -qxF "$package" <<<"$depend_names" ||
        fail "the package does not depend on $package: $depends"
done
passed "$(basename "$deb") holds the files; Depends: $depends"
