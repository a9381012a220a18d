#!/usr/bin/env bash
# Screenshots of the window as a person sees it, without a desktop: each shot runs the built
# program on its own virtual X screen (Xvfb) and saves the whole screen as a PNG.
#   scripts/screenshots.sh [folder]     (default: build/screenshots)
# Shots: the main window with a network model, an adapter model and the J7, each at scale 1
# on 1280x900 and at scale 1.5 on 1920x1080; the network model on 1280x800; the file dialog,
# the "Available Models" dialog and the about box.
# Not run by CI. Installs Xvfb, ImageMagick and xdotool when they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/screenshots}")"

missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v import >/dev/null || missing+=(imagemagick)
command -v xdotool >/dev/null || missing+=(xdotool)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update >/dev/null && apt-get install -y "${missing[@]}" >/dev/null
fi

if [ ! -x "$root/build/bin/quillmark" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$root/build" --target quillmark >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/firmware"
touch "$work/firmware/C6600_2152.BIN" "$work/firmware/c6600_2153.bin" "$work/firmware/BootImage.bin" \
  "$work/firmware/C5600_EFM_2_1_a.HEX" "$work/firmware/Site.RUN" "$work/firmware/notes.txt"

# A fresh installation folder whose settings choose the model ($1) and its remembered file ($2).
make_installation() {
  local model="$1" file="$2" install="$work/install-$1"
  rm -rf "$install" && mkdir -p "$install"
  cp "$root/build/bin/quillmark" "$install/"
  cp -r "$root/build/bin/Documents" "$install/"
  local name
  case "$model" in 4) name=6600 ;; 1) name=5600 ;; 9) name=J7 ;; esac
  printf '[Default]\nCorvaneType=%s\nFlashFile_%s=%s\nIPAddress_%s=127.0.0.1\n' \
    "$model" "$name" "$file" "$name" > "$install/Quillmark.ini"
  printf '[Security]\nFallbackPassword=shown_as_stars\n' > "$install/Installation.ini"
  echo "$install"
}

# One shot: screen size, scale, installation, output name, and the keys or clicks to give the
# window before the shot ("" for none). Runs inside its own Xvfb.
shoot() {
  local screen="$1" scale="$2" install="$3" name="$4" action="${5:-}"
  xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    set -e
    cd "$1"
    QT_SCALE_FACTOR="$2" ./quillmark >/dev/null 2>&1 &
    app=$!
    win=""
    for _ in $(seq 100); do
      win=$(xdotool search --onlyvisible --name "^Quillmark$" 2>/dev/null | head -1 || true)
      [ -n "$win" ] && break
      sleep 0.2
    done
    sleep 2
    case "$4" in
      models)
        xdotool windowfocus "$win"; sleep 0.3; xdotool key alt+o && sleep 0.5 && xdotool key m ;;
      about)
        xdotool windowfocus "$win"; sleep 0.3; xdotool key alt+h && sleep 0.5 && xdotool key a ;;
      file)
        # The folder button sits at the right end of the file field, top right of the window.
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $((X + WIDTH - 22)) $((Y + $5)) click 1 ;;
    esac
    [ -n "$4" ] && sleep 2
    import -window root "$3"
    kill "$app" 2>/dev/null || true
  ' _ "$install" "$scale" "$out/$name.png" "${action%%:*}" "${action#*:}"
  echo "$out/$name.png"
}

network="$(make_installation 4 "$work/firmware/C6600_2152.BIN")"
adapter="$(make_installation 1 "$work/firmware/C5600_EFM_2_1_a.HEX")"
j7="$(make_installation 9 "$work/firmware/Site.RUN")"

shoot 1280x900 1 "$network" main-network-scale1
shoot 1280x900 1 "$adapter" main-adapter-scale1
shoot 1280x900 1 "$j7" main-j7-scale1
shoot 1920x1080 1.5 "$network" main-network-scale1.5
shoot 1920x1080 1.5 "$adapter" main-adapter-scale1.5
shoot 1920x1080 1.5 "$j7" main-j7-scale1.5
shoot 1280x800 1 "$network" main-network-1280x800
shoot 1280x900 1 "$network" available-models models
shoot 1280x900 1 "$network" about-box about
shoot 1280x900 1 "$network" file-dialog "file:${FILE_BUTTON_Y:-70}"
echo "Screenshots in $out"
