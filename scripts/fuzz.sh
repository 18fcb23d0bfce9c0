#!/usr/bin/env bash
# fuzz.sh [-t SECONDS] [-r RUNS] [-s] [-d BUILD_DIR] [TARGET...]: builds the libFuzzer programs
# (clang++, coverage, AddressSanitizer and UndefinedBehaviorSanitizer on all code) and runs each
# target for SECONDS (default 60) or RUNS inputs, whichever ends first, starting from its seeds in
# fuzz/corpus/<target>. Targets: image identify sysfs_tree emulator_file check report records
# (default: all).
#
# New inputs collect in BUILD_DIR/fuzz-corpus/<target> (the seeds stay as committed), so a later
# run goes on from there; with -s a run starts from the seeds alone and keeps nothing (short runs
# in the test script). A crash, leak, time-out or broken invariant leaves its input in
# BUILD_DIR/fuzz-artifacts/<target>/ and makes the script fail. Re-run one input with:
# BUILD_DIR/fuzz/fuzz_<target> FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=60
runs=-1
build=build-fuzz
seeds_only=false
while getopts "t:r:sd:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) seeds_only=true ;;
    d) build=$OPTARG ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(image identify sysfs_tree emulator_file check report records)
fi

export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kq4806-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.ccache"
if [[ ! -f "$build/build.ninja" ]]; then
  # No NDEBUG: every check in the code stays on while fuzzing.
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKQ_FUZZ=ON \
    -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" >/dev/null
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Longest input per target: room for an image with a few pages per section, a reader's storage,
# a tree script, an emulator file with an image behind it, a report of a reader with a small image.
max_len() {
  case $1 in
    identify) echo 512 ;;
    image | sysfs_tree | emulator_file) echo 8192 ;;
    check) echo 20000 ;;
    report) echo 32768 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  if $seeds_only; then
    corpus=$build/fuzz-corpus/$target.scratch
    rm -rf "$corpus"
  fi
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -runs="$runs" -max_len="$(max_len "$target")"
           -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [[ -f fuzz/dict/$target.dict ]]; then
    options+=(-dict="fuzz/dict/$target.dict")
  fi
  log=$build/fuzz-$target.log
  echo "fuzz_$target: ${seconds}s or $runs runs ..."
  if "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: ok, $executed inputs, corpus $(find "$corpus" -type f | wc -l) files"
  else
    echo "fuzz_$target: FAILED (see $log and $artifacts/)" >&2
    grep -E "ERROR|SUMMARY|invariant broken|runtime error" "$log" | head -5 >&2 || true
    failed+=("$target")
  fi
  if $seeds_only; then
    rm -rf "$corpus"
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
