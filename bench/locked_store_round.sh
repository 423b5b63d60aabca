#!/usr/bin/env bash
# Whole-process figure: how long the end of a round blocks touches in the window when the games
# store is locked by another program (a sqlite3 process holding a write lock on games.sqlite).
# The round's end blocks touches for 0.3 s by design; anything above that is the main thread busy.
# Reads the trace: "touches allow" after "notify Game Over". Builds named together run side by
# side, one round each at a time, so they share the machine's load.
# Usage: bench/locked_store_round.sh [runs] build-dir [build-dir ...]
set -euo pipefail
runs="${1:-5}"; shift
builds=("${@:-build}")
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One round of GAME with a locked store; prints the touch block in milliseconds.
round() {
  local game="$1" dir="$2"
  mkdir -p "$dir/data/popsheet"
  exec {fd}> >(cat > "$dir/display")
  Xvfb -displayfd "$fd" -screen 0 800x1100x24 -nolisten tcp >/dev/null 2>&1 & local xvfb=$!
  exec {fd}>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  mkfifo "$dir/lock"
  sqlite3 "$dir/data/popsheet/games.sqlite" < "$dir/lock" >/dev/null & local lock=$!
  exec {lockfd}> "$dir/lock"
  printf 'PRAGMA journal_mode=WAL;\nBEGIN EXCLUSIVE;\nCREATE TABLE held(x);\n' >&"$lockfd"
  XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
    DISPLAY=":$(head -1 "$dir/display")" SDL_AUDIODRIVER=dummy \
    POPSHEET_CompetitionFeedURL="http://127.0.0.1:9/PopsheetServer/competitions" \
    "$game" --window --trace "$dir/trace" >/dev/null 2>&1 & local pid=$!
  # The round ends 45 s after launch; its touches come back with the second "touches allow".
  local allowed
  for _ in $(seq 900); do
    allowed=$(grep -c 'touches allow' "$dir/trace" 2>/dev/null || true)
    [ "${allowed:-0}" -ge 2 ] && break
    sleep 0.1
  done
  kill -TERM "$pid"; wait "$pid" || true
  exec {lockfd}>&-; wait "$lock" || true
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  awk '/notify Game Over/ {g = $1} /touches allow/ && g {printf "%d\n", ($1 - g) * 1000 + 0.5; exit}' "$dir/trace"
}

for run in $(seq "$runs"); do
  for b in "${!builds[@]}"; do
    (round "$(cd "${builds[$b]}" && pwd)/popsheet" "$work/$b-$run" > "$work/$b-$run.ms") & pids+=($!)
  done
  wait "${pids[@]}"; pids=()
done
for b in "${!builds[@]}"; do
  echo "${builds[$b]}: end-of-round touch block with a locked store (median of $runs, ms): $(cat "$work/$b"-*.ms | median)"
done
