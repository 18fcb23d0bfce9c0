#!/usr/bin/env bash
# run-vm-test.sh [BUILD_DIR]
#
# End to end through the real Linux USB stack: boots Debian's kernel under qemu (software
# emulation) with a small initramfs, serves the emulated card reader as a USB mass-storage gadget
# (FunctionFS on dummy_hcd) and runs the command-line tool against the real devices, as on a
# user's desk: list, check, update, the reader's return after its restart, check again. The
# gadget's trace must equal the trace of the same commands run through the in-process emulator,
# up to the number of polls that find the flash busy.
# Also: a chip-type-2 reader without a card, a reader that stops answering mid-way, two tool
# processes at once on one reader, a reader whose controller restarts before the restart
# command's status has gone out, a user without root's rights: what the kernel refuses that
# user, what the tool says and that it sends nothing, and the update through pkexec and the
# package's polkit policy; and bug reports (`report`) of four readers, each replayed here as an
# emulated reader whose check must end as the recorded one with the same commands.
#
# KQ_VM_REPORTS=DIR keeps the reports in DIR (tests/replay/recordings holds four of them).
#
# Nothing is judged on how long it took: the limits only catch hangs, and the times are
# reported. The machine emulates its processors in software, so a busy host slows it a lot.
#
# Skips (exit 0) only when the kernel, qemu or busybox cannot be installed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/cli/kq4806-fwtool
gadget=$build/vm/kq4806-gadget
probe=$build/vm/kq4806-sg-probe
rights_probe=$build/vm/kq4806-rights-probe
serial=QUINTRELMP000000042
flash_row=61
# The whole machine's run, in seconds: a guard against a hang only. Unloaded, the machine runs
# for about 1.5 minutes, and several times as long on a busy host.
vm_seconds=${KQ_VM_SECONDS:-900}
# Scenarios to run (all by default): spi sectors stop two early user report.
scenarios=${KQ_VM_SCENARIOS:-spi sectors stop two early user report}
vm_packages=(linux-image-amd64 qemu-system-x86 busybox-static cpio kmod jq
             pkexec polkitd dbus-daemon dbus-bin)
# The desktop's way to root's rights, as the package uses it: pkexec, which asks polkitd over the
# D-Bus system bus, and the package's policy.
polkit_programs=(/usr/bin/pkexec /usr/lib/polkit-1/polkitd /usr/bin/pkaction /usr/bin/pkcheck
                 /usr/bin/dbus-daemon /usr/bin/dbus-send)
pam_permit=$(dpkg -L libpam-modules 2>/dev/null | grep -m1 '/security/pam_permit\.so$' || true)

say() { echo "vm test: $*"; }
skip() {
  say "SKIPPED: $*"
  exit 0
}

for program in "$tool" "$gadget" "$probe" "$rights_probe"; do
  [[ -x $program ]] || {
    say "missing $program: build the tool, the gadget and the probes first" >&2
    exit 1
  }
done

newest_kernel() {
  local image version best=
  for image in /boot/vmlinuz-*; do
    version=${image#/boot/vmlinuz-}
    [[ -f /lib/modules/$version/modules.dep ]] && best=$version
  done
  [[ -n $best ]] && echo "$best"
}

have_everything() {
  local program
  for program in "${polkit_programs[@]}"; do
    [[ -x $program ]] || return 1
  done
  newest_kernel >/dev/null && command -v qemu-system-x86_64 >/dev/null &&
    [[ -x /bin/busybox ]] && command -v cpio >/dev/null && command -v modinfo >/dev/null &&
    command -v jq >/dev/null && [[ -f $pam_permit ]]
}

if ! have_everything; then
  if [[ $(id -u) -eq 0 ]]; then
    say "installing ${vm_packages[*]}"
    export DEBIAN_FRONTEND=noninteractive INITRD=No
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${vm_packages[@]}"; } \
      >/dev/null 2>&1 || true
  fi
  have_everything || skip "cannot install the kernel, qemu and busybox (${vm_packages[*]})"
fi
kernel=$(newest_kernel)

work=$(mktemp -d /tmp/kq4806-vm.XXXXXX)
share=$work/share
mkdir -p "$share"
keep_work=${KQ_VM_KEEP:-0}
trap '[[ $keep_work = 1 ]] || rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- the same runs through the in-process emulator -----------------------------------------

# host_round NAME READER_JSON: list, check, update --yes, check on one emulated reader whose
# storage persists between the runs; the traces one after the other in NAME.trace.
host_round() {
  local name=$1 reader=$2 step=0 command start
  printf '{"readers":[%s]}\n' "${reader%\}},\"persist\":\"$work/$name.persist\"}" \
    >"$work/$name.emulate.json"
  : >"$work/host-$name.trace"
  for command in list check "update --yes" check; do
    step=$((step + 1))
    start=$(now_ms)
    # shellcheck disable=SC2086
    "$tool" --emulate "$work/$name.emulate.json" --trace "$work/host-$name-$step.trace" --json \
      $command >"$work/host-$name-$step.json" 2>&1 || true
    echo $(($(now_ms) - start)) >"$work/host-$name-$step.ms"
    cat "$work/host-$name-$step.trace" >>"$work/host-$name.trace" 2>/dev/null || true
  done
}

host_round spi "{\"chipType\":1,\"flash\":{\"row\":$flash_row},\"firmware\":\"old\",\"serial\":\"$serial\"}"
host_round sectors "{\"chipType\":2,\"firmware\":\"old\",\"serial\":\"$serial\"}"

# The reader of the fault scenario stops answering at the update's first SPI command out: once
# the check has read everything, right where the update starts to change the flash.
first_out=$(grep -n -m1 '"cdb":"e7' "$work/host-spi-3.trace" | cut -d: -f1 || true)
if [[ -z $first_out ]]; then
  say "FAILED: the in-process update sent no SPI command out; its output:" >&2
  cat "$work/host-spi-3.json" >&2
  exit 1
fi
stop_after=$((first_out - 1))

# The report of the reader whose FW2 cannot be read: its flash refuses every SPI read from the
# one of FW2's piece at 0x8000 on (the list and the check send the same commands as here).
printf '{"readers":[{"chipType":1,"flash":{"row":%s},"firmware":"old","serial":"%s"}]}\n' \
  "$flash_row" "$serial" >"$work/report.emulate.json"
"$tool" --emulate "$work/report.emulate.json" --json report "$work/host-report.json" >/dev/null
fw2_fails_after=$(jq '[.trace[].cdb] | (map(startswith("e8 04 00 00 01 00 e6 1d 03 00 80 00"))
  | index(true)) as $piece | .[:$piece] | map(select(startswith("e8"))) | length' \
  "$work/host-report.json")

cat >"$share/params" <<PARAMS
scenarios="$scenarios"
serial=$serial
flash_row=$flash_row
stop_after=$stop_after
fw2_fails_after=$fw2_fails_after
PARAMS

# ---- the machine ---------------------------------------------------------------------------

"$root/vm/build-initramfs.sh" "$work/initramfs.gz" "$kernel" "$root/vm/guest-init.sh" \
  --file "$pam_permit=$pam_permit" --setuid pkexec \
  --file "$root/packaging/linux/org.kq4806.fwupdate.policy=/usr/share/polkit-1/actions/org.kq4806.fwupdate.policy" \
  "$tool" "$gadget" "$probe" "$rights_probe" "${polkit_programs[@]}"
say "booting Linux $kernel under qemu (software emulation)"
start=$(now_ms)
qemu_status=0
timeout "$vm_seconds" qemu-system-x86_64 -m 768 -smp 2 -nographic -no-reboot -nic none \
  -kernel "/boot/vmlinuz-$kernel" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1" \
  -virtfs "local,path=$share,mount_tag=kqshare,security_model=none,id=kqshare" \
  </dev/null >"$work/console.log" 2>&1 || qemu_status=$?
say "machine ran $(($(now_ms) - start)) ms"

# ---- judging -------------------------------------------------------------------------------

failures=0
passes=0
fail() {
  say "FAIL: $*"
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }

# check DESCRIPTION FILE JQ_CONDITION
check_json() {
  local description=$1 file=$share/$2.json condition=$3
  if [[ -s $file ]] && jq -e "$condition" "$file" >/dev/null 2>&1; then
    pass
  else
    fail "$description ($2: $(head -c 300 "$file" 2>/dev/null))"
  fi
}

exit_status() { cat "$share/$1.rc" 2>/dev/null || echo missing; }

check_status() {
  local description=$1 name=$2 expected=$3
  if [[ $(exit_status "$name") == "$expected" ]]; then pass; else
    fail "$description: $name exited with $(exit_status "$name"), expected $expected"
  fi
}

gadget_value() { sed -n "s/^$2=//p" "$share/$1.status" 2>/dev/null; }

note() { say "NOTE: $*"; }

# Repeats of one SPI read in a row, as the polls of a busy flash, count once.
without_repeated_reads() { awk '!($0 == previous && /"cdb":"e8/) { print } { previous = $0 }' "$1"; }

# Traces are equal when every command has the same block, direction, length and status; the
# times differ by nature. So may the number of polls that find the flash still busy: the
# gadget's flash sees the tool's real pauses between polls, and a pause that overshoots its
# sleep by much (half a poll interval for a chip erase) ends the erase a poll earlier. Such a
# difference is reported, not judged.
check_trace() {
  local name=$1
  if [[ ! -s $share/$name.trace ]]; then
    fail "$name: the gadget wrote no trace"
    return
  fi
  jq -c 'del(.t)' "$work/host-$name.trace" >"$work/host-$name.cmp"
  jq -c 'del(.t)' "$share/$name.trace" >"$work/usb-$name.cmp"
  if cmp -s "$work/host-$name.cmp" "$work/usb-$name.cmp"; then
    pass
  elif cmp -s <(without_repeated_reads "$work/host-$name.cmp") \
    <(without_repeated_reads "$work/usb-$name.cmp"); then
    pass
    note "$name: the trace through USB has $(wc -l <"$work/usb-$name.cmp") commands against" \
      "$(wc -l <"$work/host-$name.cmp") in-process, differing only in busy polls"
  else
    fail "$name: the trace through USB differs from the in-process trace" \
      "($(wc -l <"$work/usb-$name.cmp") against $(wc -l <"$work/host-$name.cmp") commands):"
    diff "$work/host-$name.cmp" "$work/usb-$name.cmp" | head -20 || true
  fi
}

judge_update_round() {
  local name=$1 chip_type=$2 disk
  disk=$(cat "$share/$name.disk" 2>/dev/null || true)
  check_status "$name: list" "$name-list" 0
  check_json "$name: list finds exactly the gadget's reader" "$name-list" \
    ".readers | length == 1 and .[0].diskPath == \"$disk\" and .[0].chipType == $chip_type"
  check_json "$name: check offers the update" "$name-check" \
    '.messageId == 104 and .updateOffered == true'
  check_status "$name: update" "$name-update" 0
  check_json "$name: update completes" "$name-update" '.result == "updated" and .messageId == 528'
  if [[ -s $share/$name.returned ]]; then pass; else fail "$name: the reader did not return"; fi
  check_json "$name: the new check finds the current firmware" "$name-recheck" \
    '.messageId == 105 and .updateOffered == false'
  [[ $(gadget_value "$name" restarts) == 1 ]] && pass ||
    fail "$name: the gadget saw $(gadget_value "$name" restarts) restarts, expected 1"
  check_trace "$name"
}

judge_stop_answering() {
  local status
  status=$(exit_status stop-update)
  if [[ $status == 1 ]]; then pass; else
    fail "stop: the update exited with $status, expected 1 (124: it hung)"
  fi
  check_json "stop: the update reports its failure" stop-update \
    '.result == "failed" and (.messageId | type) == "number"'
  if grep -q '"status":null' "$share/stop.trace" 2>/dev/null; then pass; else
    fail "stop: the gadget never went silent"
  fi
  [[ $(gadget_value stop state) == stopped ]] && pass || fail "stop: the gadget did not end cleanly"
}

# Whatever the outcome of the update beside the checks (each process waits at most 5 s for the
# reader's mutex, so one may give up while the other holds it), no flash procedure is broken
# into, nothing hangs, and the reader ends in a state the check understands.
judge_two_processes() {
  local file status update_status
  [[ $(gadget_value two interleavings) == 0 ]] && pass ||
    fail "two: commands of the two processes interleaved: $(gadget_value two firstInterleaving)"
  local identification
  identification=$(gadget_value two identificationInterleavings)
  if [[ -n $identification && $identification != 0 ]]; then
    note "two: $identification identification commands of the other process's discovery came" \
      "inside a flash procedure (discovery waits for the discovery mutex, not the reader's):" \
      "$(gadget_value two firstIdentificationInterleaving)"
  fi
  update_status=$(exit_status two-update)
  case $update_status in
    0)
      pass
      check_json "two: the update completes" two-update '.result == "updated"'
      check_json "two: the check after both finds the current firmware" two-recheck \
        '.messageId == 105'
      ;;
    1)
      pass
      note "two: the update beside the checks gave up: $(head -c 200 "$share/two-update.json")"
      check_json "two: the check after both still understands the reader" two-recheck \
        '.messageId == 104 or .messageId == 105 or .result == "failed"'
      ;;
    *) fail "two: the update beside the checks exited with $update_status (124: it hung)" ;;
  esac
  for file in "$share"/two-check-*.rc; do
    [[ -e $file ]] || { fail "two: no check ran beside the update"; break; }
    status=$(cat "$file")
    [[ $status == 0 || $status == 1 ]] && pass ||
      fail "two: a check beside the update exited with $status (124: it hung)"
  done
}

# A controller that restarts before its status has gone out has been written and verified all
# the same: only the restart command fails, and the reader returns with the new firmware.
judge_restart_early() {
  check_status "early: update" early-update 1
  check_json "early: the update reports the failed restart" early-update '.messageId == 526'
  if [[ -s $share/early.returned ]]; then pass; else fail "early: the reader did not return"; fi
  check_json "early: the new check finds the current firmware" early-recheck '.messageId == 105'
  # The host's storage driver loses the status transfer: DID_ERROR (7) as the host status.
  check_json "early: the restart command ends in a transport error" early-probe \
    '.ioctl == 0 and .hostStatus == 7 and .driverStatus == 0 and .succeeded == false'
}

# A user without root's rights. The tool run as that user exits with 1, names the command that
# gets the rights (pkexec kq4806-fwtool with the same command), and neither sends the reader a
# vendor command nor writes into the user's home. The kernel refuses the user the open of the
# reader's node, which the system leaves to root, and root's lock directory. Once the node is
# opened to the user for reading only, standard commands pass and the controller's vendor
# commands are refused (EPERM: the generic SCSI driver lets a read-only open send only commands
# known to be safe, unless the process has CAP_SYS_RAWIO, as root has); opened for reading and
# writing, the vendor command passes, with no capability. Through pkexec and the package's policy
# the update works, and the window's action asks for an administrator.
judge_user() {
  local name command
  for name in user-list user-check user-check-text user-check-no-runtime-dir user-update; do
    check_status "user: the tool without rights" "$name" 1
    command=${name#user-}
    command=${command%%-*}
    if cat "$share/$name.json" "$share/$name.err" 2>/dev/null |
      grep -q -E "pkexec kq4806-fwtool( [^ ]+)* $command\b"; then pass; else
      fail "user: $name does not name 'pkexec kq4806-fwtool ... $command': $(cat \
        "$share/$name.json" "$share/$name.err" 2>/dev/null | head -c 300)"
    fi
  done
  [[ $(cat "$share/user-commands-without-rights.txt" 2>/dev/null) == 0 ]] && pass ||
    fail "user: $(cat "$share/user-commands-without-rights.txt" 2>/dev/null) vendor commands" \
      "reached the reader from the tool without rights"
  [[ $(cat "$share/user-changes-without-rights.txt" 2>/dev/null) == 0 ]] && pass ||
    fail "user: the flash changed without rights"
  local home
  for home in user-home user-home-after-pkexec; do
    [[ -f $share/$home.txt && ! -s $share/$home.txt ]] && pass ||
      fail "user: files in the user's home ($home): $(head -5 "$share/$home.txt" 2>/dev/null)"
  done

  check_json "user: root sends vendor commands through either open and makes lock files" \
    user-probe-root '.readWrite.open == 0 and .readWrite.inquiry.succeeded and
      .readWrite.identify.succeeded and .readOnly.identify.succeeded and
      .lockDirectory.createLockFile == 0'
  check_json "user: the user can open neither the node nor root's lock directory (EACCES)" \
    user-probe-user '.readWrite.open == 13 and .readOnly.open == 13 and
      .lockDirectory.open == 13 and .lockDirectory.createLockFile == 13 and
      .lockDirectory.makeDirectoryBeside == 13'
  check_json "user: /dev/sgN opened to the user for reading only: the vendor command is refused" \
    user-probe-read-only '.readWrite.open == 13 and .readOnly.open == 0 and
      .readOnly.inquiry.succeeded and .readOnly.identify.ioctl == -1 and
      .readOnly.identify.errno == 1'
  check_json "user: /dev/sgN opened to the user for writing: the vendor command passes" \
    user-probe-read-write '.readWrite.open == 0 and .readWrite.identify.succeeded'

  local entry action file
  for entry in window:kq4806-fwupdate tool:kq4806-fwtool; do
    action=${entry%%:*}
    file=$share/user-action-$action.txt
    grep -q "exec.path -> /usr/bin/${entry#*:}\$" "$file" 2>/dev/null &&
      grep -q 'implicit any: *auth_admin$' "$file" && pass ||
      fail "user: polkit's org.kq4806.fwupdate.$action: $(head -c 300 "$file" 2>/dev/null)"
  done
  grep -q 'exec.allow_gui -> true$' "$share/user-action-window.txt" 2>/dev/null && pass ||
    fail "user: polkit's window action does not keep the display (allow_gui)"
  [[ $(exit_status user-pkcheck-window) == 2 ]] && pass ||
    fail "user: pkcheck of the window's action exited with $(exit_status user-pkcheck-window)," \
      "expected 2 (an administrator's password first):" \
      "$(head -c 200 "$share/user-pkcheck-window.txt" 2>/dev/null)"
  check_status "user: update through pkexec" user-pkexec-update 0
  check_json "user: update through pkexec completes" user-pkexec-update \
    '.result == "updated" and .messageId == 528'
  check_json "user: the check after it finds the current firmware" user-recheck '.messageId == 105'
}

# The steps of a check's commands: every command (its block, direction, length, status and the
# data it sent), and each run of status polls as one, however long (see FirstDifference in
# tests/replay).
steps_filter='def poll: .cdb | startswith("e8 01 00 00 00 02 e6 1d 05");
  reduce .[] as $c ([];
    if ($c | poll) and length > 0 and (.[-1] | poll) then .[-1].status = $c.status
    else . + [{cdb: $c.cdb, dir: $c.dir, length: $c.length, status: $c.status,
               sent: (if $c.dir == "out" then $c.data else null end)}] end)'
check_run='(.runs | map(.commands)) as $n | .trace[$n[0]:$n[0] + $n[1]]'

# A report of the VM's reader, replayed here: `--emulate REPORT check` ends as the recorded check
# (message, versions) with the same commands, and the report holds what the gadget received.
judge_report() {
  local name=$1 expected=$2 report=$share/$1.report.json replay=$work/$1.replay
  check_status "$name: report" "$name" 0
  check_json "$name: the report's check ended with message $expected" "$name" \
    ".check.messageId == $expected and .file != null"
  if [[ ! -s $report ]]; then
    fail "$name: no report was written"
    return
  fi
  if cmp -s <(jq -c '.trace[] | {cdb, dir, length, status}' "$report") \
    <(jq -c '{cdb, dir, length, status}' "$share/$name.trace"); then pass; else
    fail "$name: the report's commands are not those the gadget received"
  fi
  "$tool" --emulate "$report" --trace "$replay.trace" --trace-data --json check \
    >"$replay.json" 2>&1 || true
  if jq -e -n --slurpfile recorded "$report" --slurpfile replayed "$replay.json" \
    '$recorded[0].check as $r | $replayed[0] as $p | ($p.messageId // null) == $r.messageId
      and $p.device == $r.device and $p.image == $r.image' >/dev/null 2>&1; then pass; else
    fail "$name: the replayed check ended otherwise: $(head -c 300 "$replay.json")"
  fi
  if cmp -s <(jq -c "$check_run | $steps_filter" "$report") \
    <(jq -s -c "$steps_filter" "$replay.trace"); then pass; else
    fail "$name: the replayed check sent other commands than the recorded one"
  fi
}

# --anonymise: no byte sequence of the serial number in the file, as text or as UTF-16 (the
# serial is ASCII: as UTF-16 it has zero bytes, which a file without any cannot hold), nor in the
# hex digits of its data; the placeholder stands where it stood.
judge_anonymised() {
  local name=$1 report=$share/$1.report.json ascii_hex utf16_hex
  ascii_hex=$(printf '%s' "$serial" | od -An -tx1 | tr -d ' \n')
  utf16_hex=$(printf '%s' "$serial" | od -An -tx1 | sed 's/ \([0-9a-f]*\)/\100/g' | tr -d ' \n')
  if [[ -s $report ]] && ! grep -qiF "$serial" "$report" && ! grep -qiF "$ascii_hex" "$report" &&
    ! grep -qiF "$utf16_hex" "$report" && [[ $(tr -cd '\0' <"$report" | wc -c) == 0 ]]; then
    pass
  else
    fail "$name: the anonymised report still holds the serial number $serial"
  fi
  check_json "$name: the report says it is anonymised" "$name" \
    '.anonymised == true and (.reader.serial | test("^ANONYMISED0+$"))'
}

judge_reports() {
  judge_report rep-spi 104
  judge_report rep-sectors 104
  judge_anonymised rep-sectors
  judge_report rep-unknown-flash 104
  judge_report rep-fw2-fails 448
  if [[ -n ${KQ_VM_REPORTS:-} ]]; then
    mkdir -p "$KQ_VM_REPORTS"
    for name in rep-spi rep-sectors rep-unknown-flash rep-fw2-fails; do
      cp "$share/$name.report.json" "$KQ_VM_REPORTS/$name.json" 2>/dev/null || true
    done
    say "reports kept in $KQ_VM_REPORTS"
  fi
}

if [[ ! -e $share/finished ]]; then
  fail "the machine did not finish its scenarios (qemu status $qemu_status)"
else
  for scenario in $scenarios; do
    case $scenario in
      spi) judge_update_round spi 1 ;;
      sectors) judge_update_round sectors 2 ;;
      stop) judge_stop_answering ;;
      two) judge_two_processes ;;
      early) judge_restart_early ;;
      user) judge_user ;;
      report) judge_reports ;;
      *) fail "no scenario $scenario" ;;
    esac
  done
fi

ms() { cat "$1" 2>/dev/null | paste -sd/ | grep . || echo "?"; }
# per_scenario SUFFIX: "NAME TIME ms" of every scenario that left a file NAME.SUFFIX.
per_scenario() {
  local name list=()
  for name in $scenarios; do
    [[ -e $share/$name.$1 ]] && list+=("$name $(ms "$share/$name.$1") ms")
  done
  local IFS=,
  echo "${list[*]:-none}" | sed 's/,/, /g'
}
say "wall time of the machine: booted after $(ms "$share/boot.ms") ms; scenarios:" \
  "$(per_scenario scenario.ms)"
say "the reader arrived after $(per_scenario arrival.ms); returned from its restart after" \
  "$(per_scenario return.ms)"
say "wall time through USB in the VM:  check $(ms "$share/spi-check.ms") ms," \
  "update $(ms "$share/spi-update.ms") ms (chip type 2: check $(ms "$share/sectors-check.ms") ms," \
  "update $(ms "$share/sectors-update.ms") ms)"
# The emulator's own clock: how long the commands would take on a real reader at USB 2.0 speed.
virtual_ms() { jq -s 'if length > 0 then (last.t - first.t) | floor else "?" end' "$1" 2>/dev/null; }
say "wall time in-process (emulated):  check $(ms "$work/host-spi-2.ms") ms," \
  "update $(ms "$work/host-spi-3.ms") ms (chip type 2: check $(ms "$work/host-sectors-2.ms") ms," \
  "update $(ms "$work/host-sectors-3.ms") ms); on the emulator's clock: check" \
  "$(virtual_ms "$work/host-spi-2.trace") ms, update $(virtual_ms "$work/host-spi-3.trace") ms"
say "stopped reader: the update gave up after $(ms "$share/stop-update.ms") ms"
for name in rep-spi rep-sectors rep-unknown-flash rep-fw2-fails; do
  [[ -e $share/$name.json ]] || continue
  say "$name: report $(ms "$share/$name.ms") ms, $(jq -c '{commands, check: .check.messageId}' \
    "$share/$name.json" 2>/dev/null)"
done
say "two processes: the update: $(jq -c '{result, messageId}' "$share/two-update.json" 2>/dev/null);" \
  "checks beside it: $(cat "$share"/two-check-*.json 2>/dev/null | jq -c '.messageId' | tr '\n' ' ')"
say "restart before its status: the update: $(jq -c '{result, messageId}' "$share/early-update.json" \
  2>/dev/null); the restart command's SG_IO: $(cat "$share/early-probe.json" 2>/dev/null)"

say "user without rights: $(paste -sd' ' "$share/user-node.txt" 2>/dev/null)"
for name in root user read-only read-write; do
  say "probe $name: $(cat "$share/user-probe-$name.json" 2>/dev/null)"
done
say "root's lock directory: $(cat "$share/user-lock-dir.txt" 2>/dev/null)"
for name in user-list user-check user-check-text user-check-no-runtime-dir user-update \
  user-pkexec-update; do
  say "$name: exit $(exit_status "$name"): $(cat "$share/$name.json" "$share/$name.err" 2>/dev/null |
    head -c 400)"
done
say "the user's runtime directory after the runs without rights:" \
  "$(paste -sd' ' "$share/user-runtime-dir.txt" 2>/dev/null)"
say "pkcheck of the window's action as the user: exit $(exit_status user-pkcheck-window):" \
  "$(head -c 200 "$share/user-pkcheck-window.txt" 2>/dev/null)"
say "after the update through pkexec, in /var/lib:" \
  "$(paste -sd' ' "$share/user-root-state.txt" 2>/dev/null)"

if ((failures > 0)); then
  keep_work=1
  say "guest console:"
  sed 's/^/  | /' "$work/console.log"
  for log in "$share"/*.gadget.log "$share"/*.err "$share/dmesg.txt"; do
    [[ -s $log ]] || continue
    say "${log##*/}:"
    sed 's/^/  | /' "$log" | tail -40
  done
fi
[[ $keep_work = 1 ]] && say "files kept in $work"

echo "vm: $passes passed, $failures failed"
((failures == 0))
