#!/usr/bin/env bash
# screenshot-demo.sh [OUT.png] [BUILD_DIR]: starts the desktop demo under Xvfb, lets it check its
# emulated reader, and saves a picture of its window for a person to look at. The window is
# found by its title, so the picture also shows that the caption is right; with no window manager
# under Xvfb the title bar is drawn onto the picture from that title. The language follows LANG
# as for the program itself, e.g. LANG=ja_JP.UTF-8 scripts/screenshot-demo.sh shot-ja.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/demo-screenshot.png}")
build=$(realpath -m "${2:-$root/build}")
settle_seconds=${SETTLE_SECONDS:-4}  # the check and its report, at the emulated reader's pace

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target kq4806-fwupdate-demo >/dev/null
demo="$build/desktop/kq4806-fwupdate-demo"
version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
title="TVR-KD27QX FW Update Tool_v.$version"
mkdir -p "$(dirname "$out")"
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT

# Inside Xvfb: start the demo, give it time to check the reader, photograph its window by title.
xvfb-run --auto-servernum --server-args="-screen 0 800x480x24" \
  env DEMO="$demo" TITLE="$title" SHOT="$shot" SETTLE="$settle_seconds" \
  QT_QPA_PLATFORM=xcb bash -c '
    "$DEMO" & demo=$!
    sleep "$SETTLE"
    status=0
    import -window "$TITLE" "$SHOT" || status=$?
    kill "$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
    exit "$status"'

convert "$shot" -bordercolor '#9a9a9a' -border 1 \
  \( -size "$(identify -format '%[fx:w+2]' "$shot")x26" xc:'#2d5a8c' -fill white \
     -font DejaVu-Sans -pointsize 13 -gravity west -annotate +8+0 "$title" \) \
  +swap -append "$out"
echo "$out"
