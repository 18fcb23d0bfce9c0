#!/usr/bin/env bash
# tsan.sh [BUILD_DIR]: builds the window logic, the procedures and the emulated reader with
# ThreadSanitizer (default BUILD_DIR: build-tsan) and runs the window tests, whose threaded cases
# run the check and the update on real worker threads beside the window's thread while device
# notifications arrive from a third, and the emulated computer's tests, which update several
# readers side by side from threads of their own while another thread looks for readers, and the
# command-line tool's update --all, one thread per reader. Any report of ThreadSanitizer fails
# the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-tsan}

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKQ_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g -fno-omit-frame-pointer"
fi
cmake --build "$build" --target test_app test_emulated_system test_cli

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
run=()
# ThreadSanitizer wants its shadow memory at fixed addresses; on kernels with wide address-space
# randomisation it cannot start, and then the tests run with the randomisation switched off.
if ! "$build/tests/test_app" --gtest_list_tests >/dev/null 2>&1; then
  run=(setarch "$(uname -m)" -R)
fi
for test in test_app test_emulated_system; do
  "${run[@]}" "$build/tests/$test"
done
"${run[@]}" "$build/tests/test_cli" --gtest_filter='*UpdateAll*:*TwoInterrupted*'
