#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (run as root).
set -euo pipefail
packages=(cmake ninja-build g++ ccache libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libcli11-dev clang-format clang libclang-rt-14-dev
          qt6-base-dev libudev-dev pkg-config xvfb xauth imagemagick fonts-wqy-zenhei
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 icoutils
          debhelper lintian desktop-file-utils appstream libxml2-utils polkitd bash-completion
          zip unzip x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The USB test machine (vm/run-vm-test.sh): Debian's kernel, qemu and busybox, and pkexec with
# polkit and D-Bus for its user without root's rights. Installed when it can be; the VM test
# itself skips, with a message, only when they cannot be had. The kernel package needs no
# initramfs of its own here: the test packs its own.
vm_packages=(linux-image-amd64 qemu-system-x86 busybox-static cpio kmod jq
             pkexec polkitd dbus-daemon dbus-bin)
vm_missing=()
for p in "${vm_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || vm_missing+=("$p")
done
if ((${#vm_missing[@]})) && [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive INITRD=No
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${vm_missing[@]}"; } ||
    echo "install-deps: could not install ${vm_missing[*]}: the VM test will be skipped" >&2
fi
