#!/usr/bin/env bash
# Builds the tool and runs it on an emulated card reader that carries the old firmware. On a
# desktop (DISPLAY or WAYLAND_DISPLAY set) it starts the desktop demo; without a display it runs
# the command-line tool in the terminal: check, update, and check again, with the reader kept in
# a file between the runs as a real reader keeps its flash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kq4806-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.ccache"
# Cache hits across checkouts in other folders (CI clones afresh each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

demo=build/desktop/kq4806-fwupdate-demo
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  if [[ -x "$demo" ]]; then
    exec "$demo"
  fi
  echo "The desktop demo was not built (Qt 6 Widgets or libudev missing); running in the terminal." >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/emulator.json" <<'JSON'
{
  "readers": [{"chipType": 1, "firmware": "old", "persist": "reader0.bin"}],
  "otherUsbDevices": 1
}
JSON
tool=(build/cli/kq4806-fwtool --emulate "$work/emulator.json")
echo "== check: the emulated reader carries the old firmware"
"${tool[@]}" check
echo
echo "== update"
"${tool[@]}" update --yes
echo
echo "== check again"
"${tool[@]}" check
