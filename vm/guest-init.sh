#!/bin/sh
# /init of the USB test machine. Loads the USB gadget and mass-storage stack, mounts the shared
# folder, and runs the scenarios: each starts the emulated reader as a USB gadget, runs the
# command-line tool against the real devices and leaves the tool's JSON output, exit status and
# wall time, the gadget's trace, log and state in the shared folder for the host to judge.
# Parameters come from /share/params (shell assignments).
export PATH=/usr/local/bin:/bin
tool=/usr/local/bin/kq4806-fwtool
gadget=/usr/local/bin/kq4806-gadget
out=/share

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

log() { echo "guest: $*"; }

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

# wait_for SECONDS COMMAND...: polls every 0.1 s.
wait_for() {
  local limit=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    limit=$((limit - 1))
    [ "$limit" -gt 0 ] || return 1
    sleep 0.1
  done
}

status_value() { sed -n "s/^$2=//p" "/run/$1.status" 2>/dev/null; }
binds_reached() { [ "$(status_value "$1" binds)" = "$2" ]; }

start_gadget() {
  local name=$1
  shift
  # Trace and log stay in memory while the gadget runs; the shared folder is slow to write.
  "$gadget" --trace "/run/$name.trace" --status "/run/$name.status" "$@" \
    >"/run/$name.gadget.log" 2>&1 &
  gadget_pid=$!
  if ! wait_for 20 reader_node; then
    log "$name: the reader did not arrive"
    return 1
  fi
  reader_node >"$out/$name.disk"
}

reader_gone() { ! reader_node; }

stop_gadget() {
  local name=$1
  kill -TERM "$gadget_pid" 2>/dev/null
  wait_for 10 sh -c "! kill -0 $gadget_pid" || kill -KILL "$gadget_pid"
  wait "$gadget_pid" 2>/dev/null
  cp "/run/$name.status" "/run/$name.trace" "/run/$name.gadget.log" "$out/" 2>/dev/null
  wait_for 20 reader_gone || log "$name: the disk stayed after the gadget ended"
}

# run_tool NAME LIMIT ARGS...: the tool with --json, its output in NAME.json, exit status in
# NAME.rc and wall time in milliseconds in NAME.ms; LIMIT seconds at most.
run_tool() {
  local name=$1 limit=$2 start
  shift 2
  start=$(now_ms)
  timeout "$limit" "$tool" --json "$@" >"$out/$name.json" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
  echo $(($(now_ms) - start)) >"$out/$name.ms"
}

# The reader left after its restart and is back (the gadget bound twice and the disk is there).
wait_for_return() {
  local name=$1
  wait_for 30 binds_reached "$name" 2 && wait_for 30 reader_node && reader_node >"$out/$name.returned"
}

update_round() {
  local name=$1
  shift
  start_gadget "$name" "$@" || return
  run_tool "$name-list" 60 list
  run_tool "$name-check" 120 check
  run_tool "$name-update" 200 update --yes
  wait_for_return "$name" || log "$name: the reader did not return"
  run_tool "$name-recheck" 120 check
  stop_gadget "$name"
}

scenario_stop_answering() {
  local name=stop
  start_gadget "$name" --serial "$serial" --stop-answering-after "$stop_after" || return
  run_tool "$name-update" 150 update --yes
  stop_gadget "$name"
}

flash_changes_reached() { [ "$(status_value "$1" flashChanges)" -ge "$2" ] 2>/dev/null; }

# An update and, once it has begun to change the flash, checks beside it one after the other
# until it has ended.
scenario_two_processes() {
  local name=two update_pid round=0
  start_gadget "$name" --serial "$serial" || return
  run_tool "$name-update" 200 update --yes &
  update_pid=$!
  wait_for 120 flash_changes_reached "$name" 5 || log "$name: the update did not begin to write"
  while kill -0 "$update_pid" 2>/dev/null && [ "$round" -lt 20 ]; do
    round=$((round + 1))
    run_tool "$name-check-$round" 120 check
  done
  wait "$update_pid"
  echo "$round" >"$out/$name.rounds"
  if [ "$(cat "$out/$name-update.rc")" = 0 ]; then
    wait_for_return "$name" || log "$name: the reader did not return"
  fi
  run_tool "$name-recheck" 120 check
  stop_gadget "$name"
}

log "machine up at $(now_ms) ms"
for scenario in $scenarios; do
  log "scenario $scenario"
  case "$scenario" in
    spi) update_round spi --serial "$serial" --chip-type 1 --flash-row "$flash_row" ;;
    sectors) update_round sectors --serial "$serial" --chip-type 2 --card-blocks 0 ;;
    stop) scenario_stop_answering ;;
    two) scenario_two_processes ;;
  esac
done
log "done at $(now_ms) ms"
dmesg >"$out/dmesg.txt"
echo done >"$out/finished"
sync
umount "$out"
reboot -f
