#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the normal and the sanitizer configuration,
# runs each one's tests with CTest, runs the threaded window tests under ThreadSanitizer, fuzzes
# each entry point of outside bytes briefly, runs the USB end-to-end test in a VM, cross-builds
# the Windows programs and runs their tests under Wine, and builds and checks the downloads (the
# Debian package and the Windows zip).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kq4806-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.ccache"
# Cache hits across checkouts in other folders (CI clones afresh each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j2

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2

# The window logic with real worker threads under ThreadSanitizer.
scripts/tsan.sh build-tsan

# A few seconds of fuzzing for every place where outside bytes enter the tool.
scripts/fuzz.sh -s -t 5 -r 200000

# End to end through the real Linux USB stack: the emulated reader as a USB gadget in a small
# virtual machine, the tool finding and updating it there.
vm/run-vm-test.sh build

# The Windows program and tools, cross-built with mingw-w64 and run under Wine.
scripts/test-windows.sh build-win

# The downloads as a user gets them: the Debian package and the Windows zip, built and checked.
scripts/package.sh dist
scripts/check-packages.sh dist build-win
