#!/usr/bin/env bash
# build-initramfs.sh OUT.cpio.gz KERNEL_VERSION INIT_SCRIPT [OPTION...] [PROGRAM...]
#
# Packs the initramfs of the USB test machine: busybox, the kernel modules of the USB gadget and
# mass-storage stack with everything they depend on (resolved from modules.dep, written in load
# order to /lib/modules/load-order), the given programs with their shared libraries (found with
# ldd) under /usr/local/bin, and INIT_SCRIPT as /init. Options:
#   --file SOURCE=PATH   the file SOURCE as PATH in the machine
#   --setuid PROGRAM     one of the programs, set-user-ID root (pkexec)
set -euo pipefail

out=$1
kernel_version=$2
init_script=$3
shift 3
files=()
setuid=()
while [[ ${1:-} == --* ]]; do
  case $1 in
    --file) files+=("$2") ;;
    --setuid) setuid+=("$2") ;;
    *)
      echo "build-initramfs.sh: unknown option $1" >&2
      exit 2
      ;;
  esac
  shift 2
done
programs=("$@")

module_dir=/lib/modules/$kernel_version
# What the test machine loads: the dummy USB host and device controllers, the gadget framework
# with FunctionFS, the host's mass-storage, disk and generic SCSI drivers, and 9p over virtio
# for the shared folder.
wanted_modules=(configfs dummy_hcd libcomposite usb_f_fs usb-storage sd_mod sg
                virtio_pci 9pnet_virtio 9p)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The machine's users other than root reach its files too.
chmod 755 "$root"
mkdir -p "$root"/{bin,sbin,dev,proc,sys,run,tmp,share,usr/local/bin,var/lib,"$module_dir"}
# As on Debian, where programs (GLib's, for the system bus) look under /var/run.
ln -s ../run "$root/var/run"

cp /bin/busybox "$root/bin/busybox"
for applet in $(/bin/busybox --list); do
  [[ -e "$root/bin/$applet" ]] || ln -s busybox "$root/bin/$applet"
done

# modules.dep names a module's dependencies; they load before it, the deepest first.
declare -A dependencies=() placed=()
while IFS= read -r line; do
  module=${line%%:*}
  dependencies[$module]=${line#*:}
done <"$module_dir/modules.dep"

module_path() {
  local name=${1//-/_} path
  path=$(modinfo -k "$kernel_version" -n "$name" 2>/dev/null) || return 1
  [[ $path == /* ]] || return 1 # built into the kernel
  echo "${path#"$module_dir"/}"
}

load_order=()
place() {
  local path=$1 i
  [[ -n ${placed[$path]:-} ]] && return 0
  placed[$path]=1
  local deps=(${dependencies[$path]:-})
  for ((i = ${#deps[@]} - 1; i >= 0; i--)); do
    place "${deps[i]}"
  done
  load_order+=("$path")
}

for name in "${wanted_modules[@]}"; do
  if path=$(module_path "$name"); then
    place "$path"
  fi
done
for path in "${load_order[@]}"; do
  mkdir -p "$root/$module_dir/$(dirname "$path")"
  cp "$module_dir/$path" "$root/$module_dir/$path"
  echo "$module_dir/$path" >>"$root/lib/modules/load-order"
done

copy_with_libraries() {
  local program=$1 library
  cp "$program" "$root/usr/local/bin/"
  strip --strip-debug "$root/usr/local/bin/$(basename "$program")" 2>/dev/null || true
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    if [[ ! -e "$root$library" ]]; then
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    fi
  done
}
for program in "${programs[@]}"; do
  copy_with_libraries "$program"
done
for program in "${setuid[@]}"; do
  chmod 4755 "$root/usr/local/bin/$(basename "$program")"
done
for file in "${files[@]}"; do
  mkdir -p "$root$(dirname "${file#*=}")"
  cp -L "${file%%=*}" "$root${file#*=}"
done

cp "$init_script" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 >"$out"
