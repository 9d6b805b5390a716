#!/usr/bin/env bash
# Runs the Windows build as a Windows user gets it: the installer, silently, in a fresh Wine
# prefix, then the installed kestrix.exe on a virtual display with Windows' own (Wine's) choosers,
# driven through one whole apply, at 96 and at 144 DPI (150 %), then `kestrix.exe --capas` (as
# Explorer's Kestrix submenu starts it) over a small collection at 96 DPI. Saves windows-96.png and
# windows-144.png (the window after the apply) and windows-capas-96.png (the progress window's
# summary, once it shows the broken cover's failure), and checks that each folder got its icon,
# its desktop.ini and the attributes Wine records, that the rest of the collection is as it was,
# and that "Fechar" ends the program.
# Needs the Windows build's installer (scripts/check-windows-install.sh or cpack in build/windows)
# and the display tools of scripts/setup-debian.sh --with-display.
# Usage: scripts/screenshot-windows.sh [OUTPUT_FOLDER] [WINDOWS_BUILD] (default build/screenshots,
# build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."

output=$(realpath -m "${1:-build/screenshots}")
build=$(realpath -m "${2:-build/windows}")
installer=$(ls "$build"/kestrix-*-win64.exe 2>/dev/null | head -n 1)
if [[ -z $installer ]]; then
    echo "No Windows installer in $build: run scripts/check-windows-install.sh first." >&2
    exit 1
fi
mkdir -p "$output"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset WINEPATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
convert -size 300x200 xc:none -fill '#14b8a6' -draw 'circle 150,100 150,15' \
    -fill '#ffb84d' -draw 'rectangle 120,70 180,130' -blur 0x2 "$work/disco.png"

# A collection: two albums with their covers, one without, one whose cover is no picture.
for album in "Primeiro disco" "Segundo disco" "Sem capa" "Capa quebrada"; do
    mkdir -p "$work/Colecao/$album"
done
cp "$work/disco.png" "$work/Colecao/Primeiro disco/cover.png"
cp "$work/disco.png" "$work/Colecao/Segundo disco/folder.png"
echo "não é uma imagem" >"$work/Colecao/Capa quebrada/cover.jpg"

drive='
    set -euo pipefail
    installer=$1 output=$2 work=$3
    main="Kestrix - Norvale"
    windows() { echo "Z:${1//\//\\}"; }
    wait_for() {
        for _ in $(seq 150); do
            xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
            sleep 0.2
        done
        echo "no window \"$1\" appeared" >&2
        return 1
    }
    # A window is centred; its controls lie where the layout puts them from its corner.
    click() {
        local corner
        corner=$(xwininfo -name "$1" | awk "/Absolute upper-left X/ {x=\$4} /Absolute upper-left Y/ {y=\$4} END {print x, y}")
        read -r x y <<<"$corner"
        xdotool mousemove $((x + $2 * scale / 96)) $((y + $3 * scale / 96)) click 1
        sleep 1
    }
    # Wine'"'"'s chooser (its helper window bears our title) takes a whole path in its name field.
    choose() {
        wait_for "$1"
        sleep 1
        xdotool type --delay 10 "$2"
        xdotool key Return
        sleep 2
    }
    wine wineboot --init
    wineserver -w
    wine "$installer" /S
    wineserver -w
    for scale in 96 144; do
        folder=$work/Fotos-$scale
        mkdir "$folder"
        wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d $scale /f >/dev/null
        wine "C:\\Program Files\\Kestrix\\kestrix.exe" 2>/dev/null &
        wait_for "$main"
        sleep 2
        click "$main" 607 137
        choose "Selecione a pasta" "$(windows "$folder")"
        click "$main" 607 214
        choose "Selecione a imagem" "$(windows "$work/disco.png")"
        click "$main" 128 494
        wait_for "Sucesso!"
        sleep 1
        import -window root "$output/windows-$scale.png"
        wineserver -k
        wait
    done
    scale=96
    wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d $scale /f >/dev/null
    wine "C:\\Program Files\\Kestrix\\kestrix.exe" --capas "$(windows "$work/Colecao")" 2>/dev/null &
    batch=$!
    progress="Usando as capas como ícones - Kestrix"
    wait_for "$progress"
    # Only the summary shows red (the broken cover'"'"'s line and the status): until then the
    # window is still at work.
    shot=$output/windows-capas-96.png
    for _ in $(seq 150); do
        import -window root "$shot"
        red=$(convert "$shot" -fuzz 6% -fill black +opaque "#f87171" -fill white -opaque "#f87171" \
            -format "%[fx:round(mean * w * h)]" info:)
        ((red > 500)) && break
        sleep 0.2
    done
    ((red > 500)) || { echo "The progress window shows no failure in its summary." >&2; exit 1; }
    click "$progress" 461 330
    for _ in $(seq 50); do
        kill -0 "$batch" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$batch" 2>/dev/null; then
        echo "kestrix.exe --capas is still running after \"Fechar\"." >&2
        exit 1
    fi
    status=0
    wait "$batch" || status=$?
    ((status == 0)) || { echo "kestrix.exe --capas ended with $status after \"Fechar\"." >&2; exit 1; }
    wineserver -k
'
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    bash -c "$drive" drive "$installer" "$output" "$work"

for scale in 96 144; do
    folder=$work/Fotos-$scale
    for file in folder_icon.ico desktop.ini; do
        [[ -f $folder/$file ]] || { echo "At $scale DPI the folder got no $file." >&2; exit 1; }
    done
    # Wine keeps hidden and system where Samba does.
    attributes=$(getfattr --only-values -n user.DOSATTRIB "$folder/desktop.ini" 2>/dev/null || true)
    [[ $attributes == 0x6 ]] || { echo "desktop.ini carries '$attributes', not 0x6." >&2; exit 1; }
done
collection=$work/Colecao
for album in "Primeiro disco" "Segundo disco"; do
    for file in folder_icon.ico desktop.ini; do
        [[ -f $collection/$album/$file ]] || { echo "--capas gave '$album' no $file." >&2; exit 1; }
    done
done
cmp -s "$work/disco.png" "$collection/Primeiro disco/cover.png" &&
    cmp -s "$work/disco.png" "$collection/Segundo disco/folder.png" ||
    { echo "--capas changed a cover." >&2; exit 1; }
# The album without a cover, the broken one and the collection itself stay as they were.
[[ -z $(ls -A "$collection/Sem capa") ]] || { echo "--capas wrote into 'Sem capa'." >&2; exit 1; }
[[ $(ls -A "$collection/Capa quebrada") == cover.jpg ]] ||
    { echo "--capas left $(ls -A "$collection/Capa quebrada") in 'Capa quebrada'." >&2; exit 1; }
[[ $(ls -A "$collection" | sort | tr '\n' /) == "Capa quebrada/Primeiro disco/Segundo disco/Sem capa/" ]] ||
    { echo "--capas wrote into the collection itself." >&2; exit 1; }
echo "$output/windows-96.png $output/windows-144.png $output/windows-capas-96.png"
