#!/usr/bin/env bash
# check-packages.sh [DIST_DIR] [WIN_BUILD_DIR]: checks what scripts/package.sh built into
# DIST_DIR (default dist/), as a user gets it:
#   - the Debian package: lintian (no errors), its file list, and, unpacked into a throwaway
#     root, its desktop entries, AppStream metainfo, polkit policy, manual pages, bash completion,
#     libraries, its kq4806-fwtool on an emulated reader (check, update, check), and its demo's
#     window on a private X screen;
#   - the Windows zip: its file list and read-me, the programs' import tables, and the programs
#     run under Wine from the unpacked archive (the tool on an emulated reader; the dialog and
#     the demo driven by WIN_BUILD_DIR's window driver, default build-win);
#   - SHA256SUMS.
# KQ_PACKAGE_KEEP=1 keeps the work folder (the unpacked package and zip, the logs of each check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dist=${1:-$root/dist}
win_build=${2:-$root/build-win}
case $win_build in /*) ;; *) win_build=$root/$win_build ;; esac

version=$(sed -n 's/^project(kq4806_fwupdate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$dist/kq4806-fwupdate_${version}_$arch.deb
zip=$dist/kq4806-fwupdate-$version-win64.zip
work=$(mktemp -d /tmp/kq4806-packages.XXXXXX)
[[ -n ${KQ_PACKAGE_KEEP:-} ]] && echo "package: work folder $work"
xvfb_pid=
finish() {
  [[ -n $xvfb_pid ]] && { wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; }
  [[ -n ${KQ_PACKAGE_KEEP:-} ]] || rm -rf "$work"
}
trap finish EXIT

passed=0
failed=0
# check NAME COMMAND...: runs one check, its output kept in the work folder and shown on failure.
check() {
  local name=$1 log
  shift
  log=$work/$(tr -c 'A-Za-z0-9\n' - <<<"$name").log
  if "$@" >"$log" 2>&1; then
    echo "package: $name: ok"
    passed=$((passed + 1))
  else
    echo "package: $name: FAILED" >&2
    sed 's/^/  | /' "$log" | tail -30 >&2
    failed=$((failed + 1))
  fi
}

for file in "$deb" "$zip" "$dist/SHA256SUMS"; do
  [[ -f $file ]] || { echo "package: missing $file: run scripts/package.sh first" >&2; exit 1; }
done

# ---- the Debian package ----------------------------------------------------------------------

# Lintian's errors fail; its warnings are printed for the record.
run_lintian() {
  local status=0
  lintian --fail-on error --display-info --show-overrides --tag-display-limit 0 "$deb" \
    >"$work/lintian.out" 2>&1 || status=$?
  grep -v "running with root privileges" "$work/lintian.out" || true
  return $status
}
check "lintian" run_lintian
sed 's/^/  lintian: /' "$work/lintian.log"

expected_files="./usr/bin/kq4806-fwtool
./usr/bin/kq4806-fwupdate
./usr/bin/kq4806-fwupdate-demo
./usr/share/applications/org.kq4806.fwupdate.demo.desktop
./usr/share/applications/org.kq4806.fwupdate.desktop
./usr/share/bash-completion/completions/kq4806-fwtool
./usr/share/doc/kq4806-fwupdate/changelog.gz
./usr/share/doc/kq4806-fwupdate/copyright
$(for size in 16 22 24 32 48 64 128 256; do
  echo "./usr/share/icons/hicolor/${size}x$size/apps/org.kq4806.fwupdate.png"
done)
./usr/share/lintian/overrides/kq4806-fwupdate
./usr/share/man/man1/kq4806-fwtool.1.gz
./usr/share/man/man1/kq4806-fwupdate-demo.1.gz
./usr/share/man/man1/kq4806-fwupdate.1.gz
./usr/share/metainfo/org.kq4806.fwupdate.metainfo.xml
./usr/share/polkit-1/actions/org.kq4806.fwupdate.policy"
file_list() {
  diff -u <(LC_ALL=C sort <<<"$expected_files") \
    <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
}
check "file list" file_list

# Nothing setuid or setgid, no file capabilities: the rights come from pkexec alone.
no_special_modes() {
  ! dpkg-deb -c "$deb" | grep -E '^-..[sS]|^-.....[sS]'
}
check "no setuid or setgid file" no_special_modes

fields() {
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] &&
    dpkg-deb -f "$deb" Depends | grep -q pkexec
}
check "version $version and pkexec in Depends" fields

unpacked=$work/root
dpkg -x "$deb" "$unpacked"
check "desktop entries" desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
check "AppStream metainfo, with its desktop entry and icon" \
  appstreamcli validate-tree --no-net "$unpacked"

versions_agree() {
  grep -q "<release version=\"$version\"" "$unpacked/usr/share/metainfo/org.kq4806.fwupdate.metainfo.xml" &&
    zgrep -q "\"kq4806-fwupdate $version\"" "$unpacked"/usr/share/man/man1/kq4806-fwtool.1.gz
}
check "metainfo and manual page at version $version" versions_agree

# Well-formed and valid against the DTD its DOCTYPE names, polkit's own (found through a catalog,
# not the network); the actions name the installed programs.
policy_valid() {
  local policy=$unpacked/usr/share/polkit-1/actions/org.kq4806.fwupdate.policy program
  local catalog=$work/polkit-catalog.xml
  xmlcatalog --noout --create "$catalog" &&
    xmlcatalog --noout --add system http://www.freedesktop.org/software/polkit/policyconfig-1.dtd \
      file:///usr/share/polkit-1/policyconfig-1.dtd "$catalog" &&
    XML_CATALOG_FILES=$catalog xmllint --nonet --noout --valid "$policy" || return
  for program in kq4806-fwupdate kq4806-fwtool; do
    grep -q "exec.path\">/usr/bin/$program<" "$policy" && [[ -x $unpacked/usr/bin/$program ]] ||
      return
  done
  # The window's menu entry runs the program the policy allows to open windows.
  grep -q '^Exec=pkexec /usr/bin/kq4806-fwupdate$' \
    "$unpacked/usr/share/applications/org.kq4806.fwupdate.desktop"
}
check "polkit policy" policy_valid

manual_pages() {
  local page warnings
  for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    [[ $(basename "$page") == kq4806-fwupdate-demo.1.gz ]] && continue # .so of the window's
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$page: $warnings"; return 1; }
  done
}
check "manual pages" manual_pages

# complete_words WORDS...: what the completion offers for the last word of the command line.
complete_words() {
  "$root/scripts/complete-words.sh" "$unpacked/usr/share/bash-completion/completions/kq4806-fwtool" \
    kq4806-fwtool "$@" | LC_ALL=C sort | paste -sd" "
}
completion() {
  # "COMMAND LINE|OFFERED": a line that ends in a space completes an empty word.
  local -a cases=(
    "up|update"
    "pa|parts"
    "--j|--journal --json"
    "--se|--serial"
    "--json re|report restore"
    "update --|--all --emulate --help --journal --json --port --quiet --reader --serial --state-dir --trace --trace-data --verbose --version --yes"
    "restore --|--emulate --force --help --json --port --quiet --reader --serial --state-dir --trace --trace-data --verbose --version --yes"
    "update -y|-y"
    "restore -|--emulate --force --help --json --port --quiet --reader --serial --state-dir --trace --trace-data --verbose --version --yes -h -q -y"
    "report --a|--anonymise"
    "check --j|--journal --json"
    "--p|--port"
    "update --journal |"
    "--emulate x.json ch|check"
    "check --reader |"
  )
  local entry line words expected got
  for entry in "${cases[@]}"; do
    line=${entry%|*}
    expected=${entry##*|}
    read -r -a words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    got=$(complete_words "${words[@]}")
    [[ $got == "$expected" ]] || { echo "kq4806-fwtool $line: got '$got', expected '$expected'"; return 1; }
  done
}
check "bash completion" completion

libraries_found() {
  local program
  for program in "$unpacked"/usr/bin/*; do
    ! ldd "$program" | grep 'not found' || return
  done
}
check "shared libraries of the programs" libraries_found

# The tool from the unpacked package on an emulated reader that keeps its flash in a file.
tool_updates() {
  local tool=$unpacked/usr/bin/kq4806-fwtool state=$work/state
  echo '{"readers": [{"firmware": "old", "persist": "reader.bin"}]}' >"$work/reader.json"
  "$tool" --json --state-dir "$state" --emulate "$work/reader.json" check | tee "$work/check.json"
  grep -q '"messageId":104' "$work/check.json" || return
  "$tool" --json --state-dir "$state" --emulate "$work/reader.json" update --yes |
    tee "$work/update.json"
  grep -q '"result":"updated"' "$work/update.json" || return
  "$tool" --json --state-dir "$state" --emulate "$work/reader.json" check | tee "$work/recheck.json"
  grep -q '"messageId":105' "$work/recheck.json"
}
check "kq4806-fwtool from the package: check, update, check" tool_updates

# The windows of both downloads open on a private X screen.
display_file=$work/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$display_file")

# The package's window on its emulated reader: Qt finds its platform plugin and the window is
# shown with its caption.
window_opens() {
  local demo=$unpacked/usr/bin/kq4806-fwupdate-demo pid shown=1
  HOME=$work/home QT_QPA_PLATFORM=xcb "$demo" &
  pid=$!
  # Polled until it is shown; the limit only catches a window that never is.
  for _ in $(seq 600); do
    if xwininfo -name "TVR-KD27QX FW Update Tool_v.$version" 2>/dev/null |
      grep -q 'Map State: IsViewable'; then
      shown=0
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $shown
}
check "kq4806-fwupdate-demo from the package opens its window" window_opens

# ---- the Windows zip -------------------------------------------------------------------------

folder=kq4806-fwupdate-$version-win64
zip_list() {
  diff -u <(printf "$folder/%s\n" README.txt "TVR-KD27QX FW Update Tool.exe" kq4806-fwtool.exe \
    kq4806-fwupdate-demo.exe) \
    <(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
}
check "zip file list" zip_list

unzip -q "$zip" -d "$work/zip"
programs=$work/zip/$folder
readme() {
  local text=$programs/README.txt
  # Plain text with Windows line ends, at this version, naming where the records are.
  [[ $(grep -c $'\r$' "$text") == $(wc -l <"$text") ]] && grep -q "tool $version for" "$text" &&
    grep -q 'LOCALAPPDATA%\\kq4806-fwupdate' "$text"
}
check "zip read-me" readme
check "import tables: system DLLs only" scripts/check-windows-imports.sh "$programs"/*.exe

export WINEPREFIX=$win_build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  WINEARCH=win64
[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1


windows_tool_updates() {
  local tool=$programs/kq4806-fwtool.exe reader state
  echo '{"readers": [{"firmware": "old", "persist": "win-reader.bin"}]}' >"$work/win-reader.json"
  reader=$(winepath -w "$work/win-reader.json")
  mkdir -p "$work/win-state"
  state=$(winepath -w "$work/win-state")
  wine "$tool" --json --state-dir "$state" --emulate "$reader" update --yes |
    tee "$work/win-update.json"
  grep -q '"result":"updated"' "$work/win-update.json" || return
  wine "$tool" --json --state-dir "$state" --emulate "$reader" check | tee "$work/win-check.json"
  grep -q '"messageId":105' "$work/win-check.json"
}
check "kq4806-fwtool.exe from the zip (Wine): update, check" windows_tool_updates

# The dialogs as a person sees them, driven from outside (the driver of scripts/test-windows.sh).
driver=$win_build/tests/windows/kq_window_driver.exe
drive() {  # drive MODE PROGRAM
  local out=$work/drive-$1
  mkdir -p "$out"
  timeout 300 wine explorer /desktop="kq-package-$1,640x320" "$driver" "$1" \
    "$(winepath -w "$2")" "$(winepath -w "$out")" >/dev/null 2>&1 || true
  cat "$out/report.txt"
  grep -q '^ok' "$out/report.txt" && ! grep -q '^FAILED' "$out/report.txt"
}
if [[ -f $driver ]]; then
  check "the zip's dialog program starts (Wine)" drive probe "$programs/TVR-KD27QX FW Update Tool.exe"
  check "the zip's demo updates its reader (Wine)" drive flow "$programs/kq4806-fwupdate-demo.exe"
else
  echo "package: no window driver in $win_build (scripts/test-windows.sh builds it): FAILED" >&2
  failed=$((failed + 1))
fi

check "SHA256SUMS" bash -c "cd '$dist' && sha256sum --check SHA256SUMS"

echo "packages: $passed passed, $failed failed"
((failed == 0))
