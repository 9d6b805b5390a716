#!/usr/bin/env bash
# Checks what a user installs, from a built release folder (build/release unless given): the
# install into a temporary prefix with the programs running from there, the desktop entry, the
# AppStream metadata and the manual page with their own validators, the file managers' folder
# menus (Dolphin, Nemo, GNOME Files' example scripts) and their command lines, and the Debian
# package's files and computed dependencies read back with dpkg-deb. Stops at the first fault.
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

# The folder menus' entries: the option each gives the window and the label the user reads.
menu_ids=(personalizar capas restaurar)
declare -A menu_option=([personalizar]="" [capas]="--capas " [restaurar]="--restaurar-tudo ")
declare -A menu_label=(
    [personalizar]="Personalizar ícone…"
    [capas]="Usar as capas como ícones (esta pasta e as de dentro)"
    [restaurar]="Restaurar o ícone padrão (esta pasta e as de dentro)"
)
service_menu=share/kio/servicemenus/kestrix.desktop
scripts=share/kestrix/nautilus-scripts/Kestrix

# The files a user needs, relative to the prefix.
expected=(
    bin/kestrix
    bin/kestrix-cli
    libexec/kestrix/kestrix-worker
    share/kestrix/folder_icon.ico
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/kestrix-cli.1
    "$service_menu"
)
for id in "${menu_ids[@]}"; do
    expected+=("share/nemo/actions/kestrix-$id.nemo_action" "$scripts/${menu_label[$id]}")
done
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

# The value of KEY in GROUP of a desktop-entry-like FILE, or nothing.
entry_value() {
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == group) }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$1"
}
# An Exec line names the installed window with the entry's option and the file manager's folder.
check_exec() {
    local exec=$1 id=$2 field=$3 where=$4
    [[ $exec == "kestrix ${menu_option[$id]}$field" ]] ||
        fail "$where runs '$exec', not 'kestrix ${menu_option[$id]}$field'"
    [[ -f $prefix/bin/${exec%% *} && -x $prefix/bin/${exec%% *} ]] ||
        fail "$where runs ${exec%% *}, which is no installed program"
}

# KDE's service menus are Type=Service files with MimeType and Actions, which the freedesktop
# validator allows only for applications: those two notes are expected, any other fails.
kde_only=': error: key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"$'
notes=$(desktop-file-validate "$prefix/$service_menu" 2>&1 | grep -Ev "$kde_only" || true)
[[ -z $notes ]] || fail "desktop-file-validate $service_menu: $notes"
for key in Type=Service X-KDE-ServiceTypes=KonqPopupMenu/Plugin MimeType=inode/directory\; \
    X-KDE-Submenu=Kestrix "Actions=$(printf '%s;' "${menu_ids[@]}")"; do
    [[ $(entry_value "$prefix/$service_menu" "Desktop Entry" "${key%%=*}") == "${key#*=}" ]] ||
        fail "the service menu has no $key"
done
for id in "${menu_ids[@]}"; do
    [[ $(entry_value "$prefix/$service_menu" "Desktop Action $id" Name) == "${menu_label[$id]}" ]] ||
        fail "the service menu's action $id is not named ${menu_label[$id]}"
    check_exec "$(entry_value "$prefix/$service_menu" "Desktop Action $id" Exec)" "$id" %f \
        "the service menu's action $id"
done
passed "Dolphin's service menu: desktop-file-validate, a Kestrix submenu of ${#menu_ids[@]} entries"

for id in "${menu_ids[@]}"; do
    action=$prefix/share/nemo/actions/kestrix-$id.nemo_action
    [[ $(head -n 1 "$action") == "[Nemo Action]" ]] || fail "$action has no [Nemo Action] group"
    for key in "Name=${menu_label[$id]}" Selection=s Extensions=dir\; Quote=double; do
        [[ $(entry_value "$action" "Nemo Action" "${key%%=*}") == "${key#*=}" ]] ||
            fail "$action has no $key"
    done
    check_exec "$(entry_value "$action" "Nemo Action" Exec)" "$id" %F "Nemo's action $id"
done
passed "Nemo's actions on one folder each, running the installed kestrix"

# GNOME Files runs a script in the folder shown with the chosen names as arguments, and in no
# folder of its own when the one shown is not local; a stand-in kestrix first on the path writes
# down what each script gives it.
mkdir -p "$work/stand-in" "$work/shown/Minhas Músicas"
touch "$work/shown/capa.jpg"
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s"\necho >>"%s"\n' "$work/ran" "$work/ran" \
    >"$work/stand-in/kestrix"
chmod +x "$work/stand-in/kestrix"
for id in "${menu_ids[@]}"; do
    script=$prefix/$scripts/${menu_label[$id]}
    [[ -x $script ]] || fail "the GNOME Files script '${menu_label[$id]}' is not executable"
    rm -f "$work/ran"
    (cd "$work/shown" && PATH=$work/stand-in:$PATH "$script" "Minhas Músicas" capa.jpg &&
        PATH=$work/stand-in:$PATH NAUTILUS_SCRIPT_CURRENT_URI=file://$work/shown "$script" &&
        PATH=$work/stand-in:$PATH NAUTILUS_SCRIPT_CURRENT_URI=sftp://host/shown "$script")
    option=${menu_option[$id]% }
    ran=$(cat "$work/ran")
    [[ $ran == "${option:+$option|}Minhas Músicas|"$'\n'"${option:+$option|}$work/shown|" ]] ||
        fail "the GNOME Files script '${menu_label[$id]}' ran: $ran"
done
passed "GNOME Files' example scripts run kestrix on the chosen folders, or the local one shown"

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
# The names after the five columns before them, spaces and all.
contents=$(dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//')
for file in "${expected[@]}"; do
    grep -qx "\./usr/$file" <<<"$contents" || fail "the package holds no /usr/$file"
done
listing=$(dpkg-deb -c "$deb")
for id in "${menu_ids[@]}"; do
    grep -F -- " ./usr/$scripts/${menu_label[$id]}" <<<"$listing" | grep -q '^-rwxr-xr-x ' ||
        fail "the package's GNOME Files script '${menu_label[$id]}' is not executable"
done
depends=$(dpkg-deb -f "$deb" Depends)
depend_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# Computed from the binaries (SVG and libwebp among them), and the image-format plugins named by
# hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libwebp7 \
    qt6-image-formats-plugins; do
    grep -qxF "$package" <<<"$depend_names" ||
        fail "the package does not depend on $package: $depends"
done
passed "$(basename "$deb") holds the files; Depends: $depends"
