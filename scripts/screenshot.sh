#!/usr/bin/env bash
# Runs the built window on a virtual display and drives it the way a person would: pick a folder
# and a transparent picture with the real choosers, then press "Aplicar Ícone". Then opens GNOME
# Files on the folder's parent. Saves four pictures to look at without a desktop: window.png (as
# it starts), preview.png (the picture over the checkerboard), success.png (the "Sucesso!" box)
# and files.png (GNOME Files showing the folder with its icon), and checks that the folder got its
# icon for Windows, for Dolphin and for GNOME Files. It all runs in a desktop session of its own,
# with GVfs's metadata service. Needs xvfb, xauth, x11-utils, xdotool, imagemagick and nautilus
# (scripts/setup-debian.sh --with-display) and dbus and gvfs (scripts/setup-debian.sh --test).
# Usage: scripts/screenshot.sh [OUTPUT_FOLDER] (default build/screenshots);
# KESTRIX_BIN chooses the program (default build/debug/src/kestrix).
set -euo pipefail
cd "$(dirname "$0")/.."

output=$(realpath -m "${1:-build/screenshots}")
program=$(realpath -m "${KESTRIX_BIN:-build/debug/src/kestrix}")
if [[ ! -x "$program" ]]; then
    echo "No program at $program: build it first (cmake --build --preset debug --target kestrix)." >&2
    exit 1
fi
for tool in xvfb-run xwininfo xdotool import convert nautilus dbus-run-session gio; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/setup-debian.sh --with-display." >&2
        exit 1
    fi
done
mkdir -p "$output"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Minhas Fotos" "$work/Outra pasta"
# A teal disc with a soft edge on a transparent ground, so the checkerboard shows around it.
convert -size 300x200 xc:none -fill '#14b8a6' -draw 'circle 150,100 150,15' \
    -fill '#ffb84d' -draw 'rectangle 120,70 180,130' -blur 0x2 "$work/disco.png"

# Inside the virtual display (1024 x 768): the window is centred at (162, 84).
drive='
    set -euo pipefail
    program=$1 output=$2 folder=$3 picture=$4
    # Started in the folder that holds both, where the choosers open: typing a bare name there
    # races no folder change of the chooser, which typing a whole path does while it reads each one.
    cd "$(dirname "$folder")"
    TEMP=$PWD "$program" &
    pid=$!
    wait_for() {
        for _ in $(seq 100); do
            xwininfo -name "$1" 2>/dev/null | grep -q IsViewable && return 0
            sleep 0.1
        done
        echo "no window \"$1\" appeared" >&2
        return 1
    }
    click() { xdotool mousemove "$1" "$2" click 1; sleep 0.5; }
    choose() {
        wait_for "$1"
        sleep 0.5
        xdotool type --delay 5 "$2"
        xdotool key Return
        sleep 1
    }
    wait_for "Kestrix - Norvale"
    # Activated as every window manager does with a new window: both hints must still show.
    xdotool windowfocus --sync "$(xdotool search --name "^Kestrix - Norvale\$")"
    sleep 1
    import -window root "$output/window.png"
    click 769 222
    choose "Selecione a pasta" "$(basename "$folder")"
    click 769 300
    choose "Selecione a imagem" "$(basename "$picture")"
    import -window root "$output/preview.png"
    click 290 581
    wait_for "Sucesso!"
    sleep 0.5
    import -window root "$output/success.png"
    kill "$pid"
    wait "$pid" || true

    gio info -a metadata::custom-icon "$folder" | grep -q "metadata::custom-icon: file://" || {
        echo "GNOME Files has no icon for the folder." >&2
        exit 1
    }
    # The picture and the scratch folder with its icon, which the killed window left, go into a
    # plain folder, so that only our folder shows the picture'"'"'s colours.
    mv "$picture" "kestrix-$pid-"* "Outra pasta/"
    # GTK draws without OpenGL, which the virtual display lacks.
    GSK_RENDERER=cairo nautilus --new-window "$PWD" >/dev/null 2>&1 &
    for _ in $(seq 100); do
        xdotool search --onlyvisible --class nautilus >/dev/null 2>&1 && break
        sleep 0.2
    done
    # Icons are drawn after the window appears.
    sleep 4
    import -window root "$output/files.png"
    nautilus --quit >/dev/null 2>&1 || true
'
# The picture tells GNOME Files shows the icon: the disc's teal covers part of the screen, which
# nothing else on it has.
teal_share() {
    convert "$1" -fuzz 8% -fill black +opaque '#14b8a6' -fill white -opaque '#14b8a6' \
        -format '%[fx:mean]' info:
}

dbus-run-session -- tests/desktop/with_metadata_service.sh \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    bash -c "$drive" drive "$program" "$output" "$work/Minhas Fotos" "$work/disco.png"

if [[ ! -f "$work/Minhas Fotos/folder_icon.ico" || ! -f "$work/Minhas Fotos/desktop.ini" ]]; then
    echo "The folder did not get its icon." >&2
    exit 1
fi
if ! grep -qx "Icon=./folder_icon.ico" "$work/Minhas Fotos/.directory"; then
    echo "Dolphin has no icon for the folder." >&2
    exit 1
fi
if ! awk -v share="$(teal_share "$output/files.png")" 'BEGIN { exit !(share > 0.001) }'; then
    echo "GNOME Files does not show the folder's icon in $output/files.png." >&2
    exit 1
fi
echo "$output/window.png $output/preview.png $output/success.png $output/files.png"

# The Windows build too, where it has been built and packaged (scripts/check-windows-install.sh).
if compgen -G "build/windows/kestrix-*-win64.exe" >/dev/null; then
    scripts/screenshot-windows.sh "$output" build/windows
fi
