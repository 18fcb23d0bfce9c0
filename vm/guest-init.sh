#!/bin/sh
# /init of the USB test machine. Loads the USB gadget and mass-storage stack, mounts the shared
# folder, and runs the scenarios: each starts the emulated reader as a USB gadget, runs the
# command-line tool against the real devices and leaves the tool's JSON output, exit status and
# wall time, the gadget's trace, log and state in the shared folder for the host to judge.
# Parameters come from /share/params (shell assignments).
#
# Every limit below only guards against a hang: it lies far beyond what its step takes on a slow,
# loaded machine (this one emulates its processors in software). What a step took is measured
# and left beside its results.
export PATH=/usr/local/bin:/bin
tool=/usr/local/bin/kq4806-fwtool
gadget=/usr/local/bin/kq4806-gadget
probe=/usr/local/bin/kq4806-sg-probe
rights_probe=/usr/local/bin/kq4806-rights-probe
out=/share
# One run of the tool or the probe, in seconds.
tool_limit=300
# The reader's arrival, departure or return, or the gadget's end, in seconds.
device_limit=120

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /run /tmp
while read -r module; do
  case "$module" in
    # Scan at once instead of waiting a second for the device to settle.
    */usb-storage.ko) insmod "$module" delay_use=0 ;;
    *) insmod "$module" ;;
  esac || echo "guest: insmod $module failed"
done </lib/modules/load-order
# configfs registers its file system when its module loads.
mount -t configfs none /sys/kernel/config
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 kqshare "$out" || {
  echo "guest: no shared folder"
  reboot -f
}
. "$out/params"

now_ms() {
  set -- $(cat /proc/uptime)
  echo "${1%.*}${1#*.}0"
}

log() { echo "guest: $(now_ms) ms: $*"; }

# The generic SCSI node of the emulated reader's disk, once the disk driver has taken it.
reader_node() {
  local disk node
  for disk in /sys/class/scsi_disk/*; do
    [ -e "$disk/device/vendor" ] || continue
    case "$(cat "$disk/device/vendor")" in
      Quintrel*)
        for node in "$disk"/device/scsi_generic/*; do
          [ -e "$node" ] && echo "/dev/${node##*/}" && return 0
        done
        ;;
    esac
  done
  return 1
}

# wait_for SECONDS COMMAND...: polls every 0.1 s, for SECONDS at most (on a busy machine a poll
# takes longer than its pause, so the polls are not counted but the time).
wait_for() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  while ! "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

status_value() { sed -n "s/^$2=//p" "/run/$1.status" 2>/dev/null; }
binds_reached() { [ "$(status_value "$1" binds)" = "$2" ]; }
# configured_in NAME BINDS: the host configured the reader while the gadget was bound for the
# BINDS-th time.
configured_in() { [ "$(status_value "$1" configuredBind)" = "$2" ]; }

start_gadget() {
  local name=$1
  shift
  # Trace and log stay in memory while the gadget runs; the shared folder is slow to write.
  "$gadget" --trace "/run/$name.trace" --status "/run/$name.status" "$@" \
    >"/run/$name.gadget.log" 2>&1 &
  gadget_pid=$!
  local start
  start=$(now_ms)
  if ! wait_for "$device_limit" reader_node; then
    log "$name: the reader did not arrive"
    return 1
  fi
  echo $(($(now_ms) - start)) >"$out/$name.arrival.ms"
  reader_node >"$out/$name.disk"
}

reader_gone() { ! reader_node; }

stop_gadget() {
  local name=$1
  kill -TERM "$gadget_pid" 2>/dev/null
  wait_for "$device_limit" sh -c "! kill -0 $gadget_pid" || kill -KILL "$gadget_pid"
  wait "$gadget_pid" 2>/dev/null
  cp "/run/$name.status" "/run/$name.trace" "/run/$name.gadget.log" "$out/" 2>/dev/null
  wait_for "$device_limit" reader_gone || log "$name: the disk stayed after the gadget ended"
}

# run_tool NAME ARGS...: the tool with --json, its output in NAME.json, exit status in NAME.rc
# (124: it hung) and wall time in milliseconds in NAME.ms.
run_tool() {
  local name=$1 start
  shift
  start=$(now_ms)
  timeout "$tool_limit" "$tool" --json "$@" >"$out/$name.json" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
  echo $(($(now_ms) - start)) >"$out/$name.ms"
}

restarts_reached() { [ "$(status_value "$1" restarts)" -ge "$2" ] 2>/dev/null; }

# wait_for_return NAME BINDS: the reader left after a restart and is back: the gadget has bound
# BINDS times, the host has configured it since, and its disk is there. Before that, a busy host
# may still show the old disk; once it has configured the returned reader, the old disk is gone,
# or it is the returned reader's own when the storage driver's reset after a failed command took
# the reader back as the device it knew. How long that took from now in NAME.return.ms.
wait_for_return() {
  local name=$1 binds=$2 start
  start=$(now_ms)
  if ! wait_for "$device_limit" binds_reached "$name" "$binds" ||
    ! wait_for "$device_limit" configured_in "$name" "$binds" ||
    ! wait_for "$device_limit" reader_node; then
    log "$name: the reader did not return: the gadget bound $(status_value "$name" binds) times," \
      "the host configured it in bind $(status_value "$name" configuredBind)," \
      "disk '$(reader_node)'"
    return 1
  fi
  echo $(($(now_ms) - start)) >>"$out/$name.return.ms"
  reader_node >"$out/$name.returned"
}

update_round() {
  local name=$1
  shift
  start_gadget "$name" "$@" || return
  run_tool "$name-list" list
  run_tool "$name-check" check
  run_tool "$name-update" update --yes
  wait_for_return "$name" 2
  run_tool "$name-recheck" check
  stop_gadget "$name"
}

scenario_stop_answering() {
  local name=stop
  start_gadget "$name" --serial "$serial" --stop-answering-after "$stop_after" || return
  run_tool "$name-update" update --yes
  stop_gadget "$name"
}

flash_changes_reached() { [ "$(status_value "$1" flashChanges)" -ge "$2" ] 2>/dev/null; }

# writing_or_ended NAME PID: the update has begun to change the flash, or has already ended.
writing_or_ended() { flash_changes_reached "$1" 5 || ! kill -0 "$2" 2>/dev/null; }

# An update and, once it has begun to change the flash, checks beside it one after the other
# until it has ended.
scenario_two_processes() {
  local name=two update_pid round=0
  start_gadget "$name" --serial "$serial" || return
  run_tool "$name-update" update --yes &
  update_pid=$!
  wait_for "$tool_limit" writing_or_ended "$name" "$update_pid" ||
    log "$name: the update neither began to write nor ended"
  while kill -0 "$update_pid" 2>/dev/null && [ "$round" -lt 20 ]; do
    round=$((round + 1))
    run_tool "$name-check-$round" check
  done
  wait "$update_pid"
  echo "$round" >"$out/$name.rounds"
  # Whether or not the update saw its restart through, a restarted reader is waited for, so
  # that the last check finds it on the bus.
  if [ "$(cat "$out/$name-update.rc")" = 0 ] || restarts_reached "$name" 1; then
    wait_for_return "$name" 2
  fi
  run_tool "$name-recheck" check
  stop_gadget "$name"
}

# A controller that restarts before the restart command's status has gone out: the update has
# written and verified the firmware, but its restart command ends in a transport error. The
# probe then shows what that error is to the SG_IO call.
scenario_restart_early() {
  local name=early
  start_gadget "$name" --serial "$serial" --restart-before-status || return
  run_tool "$name-update" update --yes
  wait_for_return "$name" 2
  run_tool "$name-recheck" check
  timeout "$tool_limit" "$probe" "$(reader_node)" >"$out/$name-probe.json" 2>"$out/$name-probe.err"
  wait_for_return "$name" 3
  stop_gadget "$name"
}

# ---- bug reports ----------------------------------------------------------------------------

# report_of NAME "REPORT OPTIONS" GADGET OPTIONS...: `report` on the reader the gadget serves; the
# tool's output in NAME.json (run_tool's files), the report in NAME.report.json.
report_of() {
  local name=$1 report_options=$2
  shift 2
  start_gadget "$name" "$@" || return
  # shellcheck disable=SC2086
  run_tool "$name" report $report_options "$out/$name.report.json"
  stop_gadget "$name"
}

# Reports of an SPI-flash reader, of a sector-storage reader (anonymised), of a reader whose
# flash answers its identification with a maker no row knows, and of one whose flash refuses
# every read from a piece of FW2 on.
scenario_report() {
  report_of rep-spi "" --serial "$serial" --chip-type 1 --flash-row "$flash_row"
  report_of rep-sectors --anonymise --serial "$serial" --chip-type 2 --card-blocks 0
  report_of rep-unknown-flash "" --serial "$serial" --chip-type 1 --flash-row "$flash_row" \
    --flash-id 9F=5e4016
  report_of rep-fw2-fails "" --serial "$serial" --chip-type 1 --flash-row "$flash_row" \
    --fault "e8:$fw2_fails_after:1000000"
}

# ---- a user without root's rights -----------------------------------------------------------

user=kquser
user_id=1000
user_home=/home/$user

# The test user, and the account polkitd runs as.
add_accounts() {
  mkdir -p /etc
  cat >/etc/passwd <<PASSWD
root:x:0:0:root:/root:/bin/sh
polkitd:x:101:102::/nonexistent:/bin/false
$user:x:$user_id:$user_id::$user_home:/bin/sh
PASSWD
  cat >/etc/group <<GROUP
root:x:0:
polkitd:x:102:
$user:x:$user_id:
GROUP
  printf '/bin/sh\n' >/etc/shells
  mkdir -p "$user_home" "/run/user/$user_id"
  chown "$user_id:$user_id" "$user_home" "/run/user/$user_id"
  chmod 700 "/run/user/$user_id"
}

# as_user NAME ENV... -- ARGS...: the tool run as the test user in a login-like environment
# (HOME, and the ENV assignments given), with run_tool's files.
as_user() {
  local name=$1 start
  shift
  local environment="HOME=$user_home PATH=/usr/local/bin:/usr/bin:/bin"
  while [ "$1" != -- ]; do
    environment="$environment $1"
    shift
  done
  shift
  start=$(now_ms)
  # The shell waits for the program (pkexec refuses to serve a process whose parent is init).
  su -s /bin/sh "$user" -c "env -i $environment timeout $tool_limit $*; exit \$?" \
    >"$out/$name.json" 2>"$out/$name.err" </dev/null
  echo $? >"$out/$name.rc"
  echo $(($(now_ms) - start)) >"$out/$name.ms"
}

# The D-Bus system bus and polkit, as a desktop has them, for pkexec: the package's policy is in
# /usr/share/polkit-1/actions. A rule gives in advance the answer an administrator would give to
# the password prompt, for the package's action only; PAM lets every account through.
start_polkit() {
  local name=$1
  mkdir -p /run/dbus /var/lib/polkit-1 /etc/polkit-1/rules.d /etc/pam.d /usr/bin
  echo 4b51343830362d766d2d746573740000 >/etc/machine-id
  cat >/etc/kq4806-vm-bus.conf <<'BUS'
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
BUS
  cat >/etc/polkit-1/rules.d/50-kq4806-vm-test.rules <<RULE
polkit.addRule(function (action, subject) {
  if (action.id == "org.kq4806.fwupdate.tool" && subject.user == "$user")
    return polkit.Result.YES;
});
RULE
  for type in auth account password session; do
    echo "$type required pam_permit.so"
  done >/etc/pam.d/polkit-1
  # pkexec runs only the program its policy names, at that path.
  cp "$tool" /usr/bin/kq4806-fwtool
  dbus-daemon --config-file=/etc/kq4806-vm-bus.conf --fork --nopidfile \
    >"$out/$name-dbus.log" 2>&1 || return 1
  (
    polkitd
    echo "polkitd ended with $?"
  ) >"$out/$name-polkitd.log" 2>&1 &
  # polkitd is ready once it owns its name on the bus.
  wait_for "$device_limit" dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.PolicyKit1 ||
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetNameOwner string:org.freedesktop.PolicyKit1 >>"$out/$name-dbus.log" 2>&1
}

# What polkitd made of the package's policy: each action's settings, and whether the test user
# may start the window without an administrator's password (pkcheck: 0 yes, 1 no, 2 only after
# authentication; the test's rule answers only for the tool's action).
polkit_actions() {
  local name=$1 action
  for action in window tool; do
    pkaction --verbose --action-id "org.kq4806.fwupdate.$action" \
      >"$out/$name-action-$action.txt" 2>&1
  done
  su -s /bin/sh "$user" -c "pkcheck --action-id org.kq4806.fwupdate.window --process \$\$" \
    >"$out/$name-pkcheck-window.txt" 2>&1 </dev/null
  echo $? >"$out/$name-pkcheck-window.rc"
}

# A user without root's rights. First the tool as that user, with the reader's node as the system
# leaves it: each command that reaches a reader, with the user's runtime directory and without;
# what the tool says, that it sends the reader nothing and that it writes nothing into the
# user's home. Then what the kernel lets the user do (the probe): the node as the system leaves
# it, opened to the user for reading only and for reading and writing, and root's lock directory
# as the tool made it. Then the documented way: pkexec with the package's policy, and the update
# through it.
scenario_user() {
  local name=user node mode owner runtime_dir=XDG_RUNTIME_DIR=/run/user/$user_id
  start_gadget "$name" --serial "$serial" || return
  node=$(reader_node)
  add_accounts
  as_user "$name-list" "$runtime_dir" -- "$tool" --json list
  as_user "$name-check" "$runtime_dir" -- "$tool" --json check
  as_user "$name-check-text" "$runtime_dir" -- "$tool" check
  as_user "$name-check-no-runtime-dir" -- "$tool" --json check
  as_user "$name-update" "$runtime_dir" -- "$tool" --json update --yes
  (cd "$user_home" && find . -mindepth 1) >"$out/$name-home.txt"
  (cd "/run/user/$user_id" && find . -mindepth 1) >"$out/$name-runtime-dir.txt"
  status_value "$name" flashChanges >"$out/$name-changes-without-rights.txt"
  wc -l <"/run/$name.trace" >"$out/$name-commands-without-rights.txt"

  # Root's lock directory as the tool leaves it.
  run_tool "$name-root-list" list
  ls -ldn /run/kq4806-fwupdate >"$out/$name-lock-dir.txt" 2>&1
  ls -ln "$node" >"$out/$name-node.txt"
  "$rights_probe" "$node" --lock-dir /run/kq4806-fwupdate >"$out/$name-probe-root.json"
  "$rights_probe" "$node" --user "$user_id:$user_id" --lock-dir /run/kq4806-fwupdate \
    >"$out/$name-probe-user.json"
  mode=$(stat -c %a "$node")
  owner=$(stat -c %u:%g "$node")
  chown "$user_id:$user_id" "$node"
  chmod 0400 "$node"
  "$rights_probe" "$node" --user "$user_id:$user_id" >"$out/$name-probe-read-only.json"
  chmod 0600 "$node"
  "$rights_probe" "$node" --user "$user_id:$user_id" >"$out/$name-probe-read-write.json"
  chown "$owner" "$node"
  chmod "$mode" "$node"

  if start_polkit "$name"; then
    polkit_actions "$name"
    as_user "$name-pkexec-update" PATH=/usr/bin:/usr/local/bin:/bin -- \
      pkexec kq4806-fwtool --json update --yes
    wait_for_return "$name" 2
    run_tool "$name-recheck" check
    (cd /var/lib && find kq4806-fwupdate -type f) >"$out/$name-root-state.txt" 2>&1
    (cd "$user_home" && find . -mindepth 1) >"$out/$name-home-after-pkexec.txt"
  else
    log "$name: the system bus or polkit did not start"
  fi
  stop_gadget "$name"
}

now_ms >"$out/boot.ms"
log "machine up"
for scenario in $scenarios; do
  log "scenario $scenario"
  started=$(now_ms)
  case "$scenario" in
    spi) update_round spi --serial "$serial" --chip-type 1 --flash-row "$flash_row" ;;
    sectors) update_round sectors --serial "$serial" --chip-type 2 --card-blocks 0 ;;
    stop) scenario_stop_answering ;;
    two) scenario_two_processes ;;
    early) scenario_restart_early ;;
    user) scenario_user ;;
    report) scenario_report ;;
  esac
  echo $(($(now_ms) - started)) >"$out/$scenario.scenario.ms"
done
log "done"
dmesg >"$out/dmesg.txt"
echo done >"$out/finished"
sync
umount "$out"
reboot -f
