#!/usr/bin/env bash
# How fast the headless replay runs, as medians of several runs:
#   1. one 45-second round, replayed: three sweeps over the sheet, a tap every 0.1 s, to the board;
#   2. the 200-round soak test (tests/soak), when the build has tests.
# Usage: bench/replay_speed.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
game="$(cd "$build" && pwd)/popsheet"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export POPSHEET_CompetitionFeedURL="http://127.0.0.1:9/PopsheetServer/competitions"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

{
  echo "wait 1"
  for _ in 1 2 3; do
    for column in 0 1 2 3 4 5; do
      x=$(( 3 + 51 * column + 29 )); y=$(( (column % 2 ? 73 : 44) + 20 + 29 ))
      for i in $(seq 0 $(( column % 2 ? 5 : 6 ))); do echo "tap $x $(( y + 59 * i ))"; echo "wait 0.1"; done
    done
    echo "wait 8"
  done
  echo "wait 10.3"
} > "$work/round.txt"

for _ in $(seq "$runs"); do
  rm -rf "$work/config"
  t0=$(now); "$game" --headless --script "$work/round.txt" 2>/dev/null; t1=$(now)
  echo $(( (t1 - t0) / 1000000 ))
done | median | sed 's/^/a 45-second round replayed (median ms): /'

soak="$build/tests/test_soak"
if [ -x "$soak" ]; then
  for _ in $(seq "$runs"); do
    t0=$(now); "$soak" --gtest_brief=1 >/dev/null; t1=$(now)
    echo $(( (t1 - t0) / 1000000 ))
  done | median | sed 's/^/the 200-round soak (median ms): /'
fi
