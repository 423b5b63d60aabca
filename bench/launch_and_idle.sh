#!/usr/bin/env bash
# Whole-process figures of the built game:
#   1. launch to the first frame, headless: a replay whose first command takes a screenshot;
#   2. launch to the window on screen under Xvfb (xdotool sees it mapped and visible);
#   3. the CPU an idle board uses over ten seconds under Xvfb (after the first round has ended and
#      the Play Again button has faded in, nothing moves).
# Usage: bench/launch_and_idle.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-10}"
game="$(cd "$build" && pwd)/popsheet"
work="$(mktemp -d)"
trap 'kill ${xvfb:-} ${pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export POPSHEET_CompetitionFeedURL="http://127.0.0.1:9/PopsheetServer/competitions"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "screenshot first" > "$work/script.txt"
for _ in $(seq "$runs"); do
  t0=$(now); "$game" --headless --script "$work/script.txt" --screenshots "$work" 2>/dev/null; t1=$(now)
  echo $(( (t1 - t0) / 1000000 ))
done | median | sed 's/^/headless launch to first frame (median ms): /'

display=":$(( 200 + RANDOM % 300 ))"
Xvfb "$display" -screen 0 800x1100x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
export DISPLAY="$display" SDL_AUDIODRIVER=dummy
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
for _ in $(seq "$runs"); do
  t0=$(now); "$game" --scale 2 --window >/dev/null 2>&1 & pid=$!
  timeout 20 xdotool search --sync --onlyvisible --name Popsheet >/dev/null; t1=$(now)
  kill "$pid"; wait "$pid" 2>/dev/null || true; unset pid
  echo $(( (t1 - t0) / 1000000 ))
done | median | sed 's/^/Xvfb launch to visible window (median ms): /'

"$game" --scale 2 --window >/dev/null 2>&1 & pid=$!
sleep 48  # the round (45 s), the flip and the Play Again fade
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks); sleep 10; c1=$(ticks)
awk -v d=$(( c1 - c0 )) -v hz="$hz" 'BEGIN {printf "idle board CPU over 10 s: %.2f s (%.1f%%)\n", d / hz, 100 * d / hz / 10}'
