#!/usr/bin/env bash
# test-windows.sh [-p] [BUILD_DIR]: cross-builds the Windows tree with mingw-w64 (default build-win)
# and runs what needs Windows under Wine, on a private Xvfb screen:
#   - the unit, emulator and window-logic tests built for Windows, and the Windows adapter tests
#     (resources, kernel mutexes, SetupAPI, the real Win32 dialogs on emulated readers);
#   - kq4806-fwtool on the real device layer and on an emulated reader;
#   - the real program at start with no card reader (English and Japanese interface);
#   - the demo program on an emulated reader: check, update, completion box, check again.
# Screenshots of the last two go to BUILD_DIR/screenshots/*.png. With -p only the programs run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
programs_only=false
if [[ ${1:-} == -p ]]; then
  programs_only=true
  shift
fi
build=${1:-build-win}
case $build in /*) ;; *) build=$root/$build ;; esac

export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kq4806-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.ccache"
# Cached objects serve every checkout of the project, wherever it lies.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

portable_tests=(image device flash_parts discovery emulator emulated_system procedures app cli replay)
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE= -DKQ_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "${portable_tests[@]/#/test_}" test_windows kq_window_driver \
  kq_fwupdate_windows kq4806-fwupdate-demo kq4806-fwtool kq_pass_through_layout_i686

# A private X screen for the windows, and a Wine prefix of this build.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
finish() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap finish EXIT
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$display_file")

[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
# Japanese and Chinese texts drawn in the dialog fonts come from WenQuanYi Zen Hei. Wine rewrites
# the font links when the locale changes, so they are set again for each locale, after a first
# program of that locale has started.
link_cjk_font() {  # link_cjk_font LOCALE
  LC_ALL=$1 wine reg query 'HKCU\Control Panel' >/dev/null 2>&1 || true
  local font
  for font in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft Sans Serif" "MS UI Gothic"; do
    LC_ALL=$1 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f >/dev/null 2>&1
  done
}
link_cjk_font C.UTF-8

passed=0
failed=0
count_results() {  # gtest's closing lines of one program
  local log=$1 n
  n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  passed=$((passed + ${n:-0}))
  n=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  failed=$((failed + ${n:-0}))
}

status=0
logs=$build/test-logs
mkdir -p "$logs"
unit_tests=("${portable_tests[@]}" windows)
$programs_only && unit_tests=()
for test in "${unit_tests[@]}"; do
  program=$build/tests/test_$test.exe
  [[ $test == windows ]] && program=$build/tests/windows/test_windows.exe
  log=$logs/test_$test.log
  if (cd "$build/tests" && wine "$program" --gtest_brief=1 >"$log" 2>&1); then
    echo "test_$test (Wine): $(grep -E '^\[  PASSED  \]' "$log" | tail -1)"
  else
    echo "test_$test (Wine): FAILED, see $log" >&2
    grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -20 >&2 || true
    status=1
    # A program that ended before its summary counts as one failure.
    grep -q '^\[  FAILED  \] [0-9]* test' "$log" || failed=$((failed + 1))
  fi
  count_results "$log"
done

# One check of the programs: runs CHECK (a function) and counts it.
tally() {  # tally NAME CHECK FAILURE_HINT
  if "$2"; then
    echo "$1 (Wine): as expected"
    passed=$((passed + 1))
  else
    echo "$1 (Wine): FAILED ($3)" >&2
    status=1
    failed=$((failed + 1))
  fi
}

# The program's version read from a file whose path is longer than 260 characters.
version_from_long_path() {
  local deep=$build/long-path/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120}) found
  mkdir -p "$deep"
  cp "$build/tests/windows/test_windows.exe" "$deep/"
  found=$(cd "$deep" && wine ./test_windows.exe --gtest_filter='VersionResource.*' \
    --gtest_brief=1 2>&1 | grep -c '^\[  PASSED  \] 1 test' || true)
  rm -rf "$build/long-path"
  [[ $found -ge 1 ]]
}
$programs_only || tally "version from a long path" version_from_long_path "see test_windows"

# The program file asks for administrator rights and the common controls of version 6.
program="$build/win/TVR-KD27QX FW Update Tool.exe"
manifest_as_given() {
  local manifest
  manifest=$(wrestool -x --raw --type=24 "$program" 2>/dev/null || true)
  grep -q 'level="requireAdministrator"' <<<"$manifest" &&
    grep -q 'Common-Controls" version="6.0.0.0"' <<<"$manifest"
}
tally "program manifest" manifest_as_given "no administrator rights or common controls 6"

# The command-line tool: the real device layer (SetupAPI finds no reader under Wine), and an
# emulated reader whose check offers the update.
tool=$build/cli/kq4806-fwtool.exe
emulator_file=$logs/one-old-reader.json
echo '{"readers": [{"firmware": "old"}]}' >"$emulator_file"
fwtool_lists_and_checks() {
  wine "$tool" --json list 2>&1 | grep -q '^{"readers":\[' &&
    wine "$tool" --json --emulate "$(winepath -w "$emulator_file")" check 2>&1 |
    grep -q '"messageId":104'
}
tally "kq4806-fwtool" fwtool_lists_and_checks "list, or check on $emulator_file"

# The programs as a person sees them, driven from outside in a Wine desktop.
shots=$build/screenshots
rm -rf "$shots"
drive() {  # drive NAME LOCALE MODE PROGRAM [EMULATOR_FILE]
  local name=$1 locale=$2 mode=$3 program=$4 out=$shots/$1
  mkdir -p "$out"
  link_cjk_font "$locale"
  local args=("$mode" "$(winepath -w "$program")" "$(winepath -w "$out")")
  [[ $# -ge 5 ]] && args+=("$(winepath -w "$5")")
  LC_ALL=$locale timeout 300 wine explorer /desktop="kq-$name,640x320" \
    "$build/tests/windows/kq_window_driver.exe" "${args[@]}" >/dev/null 2>&1 || true
  for bmp in "$out"/*.bmp; do
    [[ -f $bmp ]] && convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
  if grep -q '^FAILED' "$out/report.txt" 2>/dev/null || ! grep -q '^ok' "$out/report.txt" 2>/dev/null; then
    echo "$name (Wine): FAILED, see $out/report.txt" >&2
    grep '^FAILED' "$out/report.txt" >&2 2>/dev/null || true
    status=1
    failed=$((failed + 1))
  else
    echo "$name (Wine): $(grep -c '^ok' "$out/report.txt") observations as expected"
    passed=$((passed + 1))
  fi
}
drive program-en C.UTF-8 probe "$program"
drive program-ja ja_JP.UTF-8 probe "$program"
drive demo-ja ja_JP.UTF-8 flow "$build/win/kq4806-fwupdate-demo.exe"
echo "screenshots: $shots/*/*.png"

echo "windows: $passed passed, $failed failed"
exit $status
