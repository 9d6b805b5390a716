#!/usr/bin/env bash
# Checks what a Windows user installs, from the Windows build (build/windows unless given): CPack
# makes the ZIP and the installer; the installer runs silently in a fresh Wine prefix; the
# programs run from Program Files with nothing else on Wine's path; the icons kestrix-cli.exe
# makes from raster pictures match the Linux build's (build/release unless given) byte for byte;
# Explorer's Kestrix submenu is in the registry on folders and their background; the uninstaller
# leaves nothing behind. Stops at
# the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/windows}")
linux_cli=$(realpath "${2:-build/release}")/src/kestrix-cli

fail() {
    echo "check-windows-install: FAILED: $*" >&2
    exit 1
}
passed() {
    echo "check-windows-install: ok: $*"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no version found in $build"
(cd "$build" && cpack >/dev/null)
installer=$build/kestrix-$version-win64.exe
[[ -f $installer && -f $build/kestrix-$version-win64.zip ]] || fail "cpack made no ZIP or installer"
passed "cpack made the ZIP and $(basename "$installer")"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset WINEPATH DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine wineboot --init
wineserver -w

# Windows paths of Linux files go through Wine's Z: drive.
windows_path() { echo "Z:${1//\//\\}"; }
# Windows programs end their lines with CR LF.
run() { wine "$@" | tr -d '\r'; }

wine "$installer" /S
wineserver -w
installed=$WINEPREFIX/drive_c/Program\ Files/Kestrix
for file in kestrix.exe kestrix-cli.exe kestrix-worker.exe folder_icon.ico qt.conf Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll Qt6Svg.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    platforms/qwindows.dll styles/qmodernwindowsstyle.dll imageformats/qjpeg.dll \
    imageformats/qwebp.dll imageformats/qtiff.dll imageformats/qsvg.dll \
    iconengines/qsvgicon.dll translations/qtbase_pt_BR.qm Uninstall.exe; do
    [[ -f $installed/$file ]] || fail "the installer put no $file in Program Files\\Kestrix"
done
start_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Kestrix
[[ -f $start_menu/Kestrix.lnk ]] || fail "no Start-menu entry"
passed "installed under Program Files with its Start-menu entry"

cli='C:\Program Files\Kestrix\kestrix-cli.exe'
said=$(run "$cli" --version)
[[ $said == "kestrix-cli $version" ]] || fail "kestrix-cli.exe --version said '$said'"
passed "kestrix-cli.exe --version: $said"

# Pictures of every raster format the installer promises, and a vector.
pictures=$work/imagens
mkdir "$pictures"
for format in png jpg webp tiff bmp gif; do
    convert -size 300x200 gradient:teal-orange -fill white -draw 'circle 150,100 150,40' \
        "$pictures/foto.$format"
done
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">' \
    '<circle cx="32" cy="32" r="28" fill="teal"/></svg>' >"$pictures/logo.svg"
for picture in "$pictures"/*; do
    name=$(basename "$picture")
    run "$cli" convert "$(windows_path "$picture")" "$(windows_path "$work/$name.ico")" >/dev/null ||
        fail "kestrix-cli.exe could not convert $name"
    [[ $(od -An -tu2 -j4 -N2 "$work/$name.ico" | tr -d ' ') == 6 ]] ||
        fail "the icon made from $name does not hold six sizes"
    if [[ $name != *.svg ]]; then
        "$linux_cli" convert "$picture" "$work/$name.linux.ico" >/dev/null
        cmp -s "$work/$name.ico" "$work/$name.linux.ico" ||
            fail "the icon made from $name differs from the Linux build's"
    fi
done
passed "converted $(ls "$pictures" | tr '\n' ' ')from Program Files; raster icons equal Linux's"

folder=$work/Fotos
mkdir "$folder"
run "$cli" apply "$(windows_path "$folder")" "$(windows_path "$pictures/foto.png")" >/dev/null
[[ -f $folder/folder_icon.ico && -f $folder/desktop.ini ]] || fail "apply installed no icon"
run "$cli" restore "$(windows_path "$folder")" >/dev/null
[[ -z $(ls -A "$folder") ]] || fail "restore left $(ls -A "$folder")"
passed "apply and restore from Program Files"

# The submenu's verb keys: on a folder Explorer names it as %1, on a folder's background as %V.
declare -A menus=([Directory]=%1 ['Directory\Background']=%V)
# The entries' keys (in the submenu's order), the texts the user reads and the options they give.
entries=(1personalizar 2capas 3restaurar)
declare -A entry_text=(
    [1personalizar]="Personalizar ícone…"
    [2capas]="Usar as capas como ícones (esta pasta e as de dentro)"
    [3restaurar]="Restaurar o ícone padrão (esta pasta e as de dentro)"
)
declare -A entry_option=([1personalizar]="" [2capas]="--capas " [3restaurar]="--restaurar-tudo ")
# A value as reg export writes it: backslashes and quotes escaped, in quotes.
reg_string() {
    local text=${1//\\/\\\\}
    echo "\"${text//\"/\\\"}\""
}
# The value NAME (@ for the default) of KEY in the exported text, as written there, or nothing.
# (Through the environment: awk -v would read the key's backslashes as escapes.)
reg_value() {
    section="[$1]" name=$2 awk '
        /^\[/ { inside = ($0 == ENVIRON["section"]) }
        inside && index($0, ENVIRON["name"] "=") == 1 {
            print substr($0, length(ENVIRON["name"]) + 2)
        }' <<<"$exported"
}
expect_value() {
    [[ $(reg_value "$1" "$2") == "$3" ]] || fail "$1 holds $2=$(reg_value "$1" "$2"), not $3"
}
program='C:\Program Files\Kestrix\kestrix.exe'
for class in "${!menus[@]}"; do
    menu="HKEY_CLASSES_ROOT\\$class\\shell\\Kestrix"
    # reg export writes UTF-16, where reg query would write the console's code page.
    wine reg export "$menu" "$(windows_path "$work/menu.reg")" /y >/dev/null ||
        fail "no $menu in the registry"
    exported=$(iconv -f UTF-16 -t UTF-8 "$work/menu.reg" | tr -d '\r')
    # A default value on the verb would name the submenu instead of MUIVerb.
    [[ -z $(reg_value "$menu" @) ]] || fail "$menu has a default value"
    expect_value "$menu" '"MUIVerb"' '"Kestrix"'
    expect_value "$menu" '"SubCommands"' '""'
    expect_value "$menu" '"Icon"' "$(reg_string "$program,0")"
    submenu=$(prefix="[$menu\\shell\\" awk '
        index($0, ENVIRON["prefix"]) == 1 && !index(substr($0, length(ENVIRON["prefix"]) + 1), "\\")
        ' <<<"$exported")
    [[ $(wc -l <<<"$submenu") == "${#entries[@]}" ]] ||
        fail "$menu holds other entries than ${entries[*]}: $submenu"
    for entry in "${entries[@]}"; do
        expect_value "$menu\\shell\\$entry" '"MUIVerb"' "$(reg_string "${entry_text[$entry]}")"
        expect_value "$menu\\shell\\$entry\\command" @ \
            "$(reg_string "\"$program\" ${entry_option[$entry]}\"${menus[$class]}\"")"
    done
done
texts=()
for entry in "${entries[@]}"; do
    texts+=("${entry_text[$entry]}")
done
passed "Explorer's Kestrix submenu on folders and their background: $(IFS=';'; echo "${texts[*]}")"

wine 'C:\Program Files\Kestrix\Uninstall.exe' /S
wineserver -w
[[ ! -e $installed ]] || fail "the uninstaller left $(find "$installed" | head -5)"
[[ ! -e $start_menu ]] || fail "the uninstaller left the Start-menu entry"
for class in "${!menus[@]}"; do
    if run reg query "HKCR\\$class\\shell\\Kestrix" >/dev/null 2>&1; then
        fail "the uninstaller left Explorer's Kestrix submenu on $class"
    fi
done
passed "uninstalled: no file, Start-menu entry or Kestrix submenu left"
