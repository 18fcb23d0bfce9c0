#!/usr/bin/env bash
# draw-hicolor-icons.sh OUTDIR WORKDIR: the program icon for the desktop's icon theme, as
# OUTDIR/SIZExSIZE/apps/org.kq4806.fwupdate.png for each size the launchers ask for. Every size
# is scaled from the 256-pixel drawing of the Windows program's icon, so both look the same.
set -euo pipefail
out=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../res/windows/draw_icon.sh" "$work/program.ico" "$work"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/${size}x$size/apps"
  convert "$work/icon-256.png" -resize "${size}x$size" -strip -define png:exclude-chunks=date,time \
    "PNG32:$out/${size}x$size/apps/org.kq4806.fwupdate.png"
done
