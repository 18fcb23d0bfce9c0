#!/usr/bin/env bash
# power-cut-sweep.sh [SEEDS] [BUILD_DIR]: cuts the power inside every page program, chip erase,
# status write and sector write of an update (rows 61, 0 and 29, and sector storage), each with
# SEEDS seeds (default 4), and after every command of the update, as a fresh process of the tool
# finds the reader afterwards. Prints each sweep's table of outcomes; exit status 0 when every
# case ends in the exact image of a clean update with the reader's own identity and no journal
# left. The test command runs a sample of the same cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=${1:-4}
build=${2:-$root/build}
cmake --build "$build" --target test_reliability >/dev/null
KQ_SWEEP_STRIDE=1 KQ_CUT_SEEDS=$seeds "$build/tests/test_reliability" \
  --gtest_filter='*PowerCutInside*:*PowerCut.AfterEveryCommand*'
