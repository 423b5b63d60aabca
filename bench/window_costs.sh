#!/usr/bin/env bash
# Whole-process costs of the game in a real window under Xvfb, for one or more builds side by side:
#   - CPU (utime + stime from /proc) of an untouched round (from 5 s to 35 s), of the idle board
#     after it (10 s, once the flip and the Play Again fade are over) and of a round with a tap every
#     100 ms (20 s of taps through xdotool, walking over the sheet), at scale 1, 2 and 3 and in full
#     screen on a 3840 x 2160 display;
#   - RSS after launch and after 20 untouched rounds (scale 2);
#   - launch to the first picture (a warm start: the pixel under the window's centre turns from the
#     server's black root to the game's picture).
# Every figure is the median of RUNS runs; the builds' runs are interleaved and run in parallel
# (JOBS at a time: CPU time, unlike wall time, barely moves when the machine is busy; the launch
# times are taken one at a time, after everything else).
# Usage: bench/window_costs.sh [-r RUNS] [-j JOBS] [-q] [-s SCALES] NAME=BUILD_DIR [NAME=BUILD_DIR...]
#   -q skips the 20 rounds (17 minutes of wall time); -s "2 full" measures only those.
# Example: bench/window_costs.sh before=../base/build after=build
set -euo pipefail
runs=3 jobs=6 long=1 scales="1 2 3 full"
while getopts "r:j:qs:" opt; do
  case $opt in r) runs=$OPTARG ;; j) jobs=$OPTARG ;; q) long=0 ;; s) scales=$OPTARG ;; *) exit 2 ;; esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n "2,18p" "$0"; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
declare -A game
names=()
for spec in "$@"; do
  name="${spec%%=*}" dir="${spec#*=}"
  game[$name]="$(cd "$dir" && pwd)/popsheet"
  [ -x "${game[$name]}" ] || { echo "no popsheet in $dir" >&2; exit 2; }
  names+=("$name")
done
probe=""
for spec in "$@"; do [ -x "${spec#*=}/bench/first_picture" ] && probe="$(cd "${spec#*=}" && pwd)/bench/first_picture" && break; done
[ -x "$here/../build/bench/first_picture" ] && [ -z "$probe" ] && probe="$here/../build/bench/first_picture"
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)

# ---- one measurement in a server of its own ----
# job NAME SCALE(1|2|3|full) KIND(round|tap|rounds20|first) RUN
job() {
  local name=$1 scale=$2 kind=$3 run=$4
  local dir="$work/$name.$scale.$kind.$run" size="1400x1600x24" args
  mkdir -p "$dir"
  if [ "$scale" = full ]; then size="3840x2160x24"; args=(--scale 2 --fullscreen); else args=(--scale "$scale" --window); fi
  exec {fd}<> "$dir/displayfd"
  Xvfb -displayfd "$fd" -br -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 & local xvfb=$!
  local d=""
  for _ in $(seq 200); do d=$(head -1 "$dir/displayfd" 2>/dev/null || true); [ -n "$d" ] && break; sleep 0.05; done
  export DISPLAY=":$d" SDL_AUDIODRIVER=dummy
  # Full screen needs a window manager that grants it (this small one gives every window the whole
  # screen, so windows at a scale go without one).
  local wm=""
  if [ "$scale" = full ]; then
    if ! command -v matchbox-window-manager >/dev/null; then
      echo "no matchbox-window-manager: full screen not measured" >&2; kill "$xvfb"; return
    fi
    matchbox-window-manager -use_titlebar no >/dev/null 2>&1 & wm=$!
    sleep 0.3
  fi
  export XDG_CONFIG_HOME="$dir/c" XDG_CACHE_HOME="$dir/k" XDG_DATA_HOME="$dir/d" XDG_STATE_HOME="$dir/s"
  export POPSHEET_CompetitionFeedURL="http://127.0.0.1:9/PopsheetServer/competitions"
  local out="$work/results"
  if [ "$kind" = first ]; then
    local w=${size%%x*} rest=${size#*x}; local h=${rest%%x*}
    # A throwaway start first, so the figure is a warm one.
    "$probe" $((w / 2)) $((h / 2)) "${game[$name]}" "${args[@]}" >/dev/null 2>&1 || true
    local ms; ms=$("$probe" $((w / 2)) $((h / 2)) "${game[$name]}" "${args[@]}" 2>/dev/null || echo "")
    [ -n "$ms" ] && echo "$name $scale first_ms $ms" >> "$out"
    [ -n "$wm" ] && kill "$wm"
    kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
    return
  fi
  "${game[$name]}" "${args[@]}" >"$dir/log" 2>&1 & local pid=$!
  timeout 20 xdotool search --sync --onlyvisible --name Popsheet >/dev/null 2>&1 || true
  local t0; t0=$(date +%s.%N)
  # The game's window is the largest one of that name (SDL may briefly show a helper).
  local wid="" best=0 w geometry
  for w in $(xdotool search --onlyvisible --name Popsheet 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geometry"
    if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then best=$((WIDTH * HEIGHT)); wid=$w; fi
  done
  [ -n "$wid" ] || { echo "no window for $name $scale $kind" >&2; kill "$pid" "$xvfb" $wm; return; }
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status"; }
  at() { local left; left=$(awk -v t0="$t0" -v s="$1" -v now="$(date +%s.%N)" 'BEGIN {l = t0 + s - now; print (l > 0 ? l : 0)}'); sleep "$left"; }
  # Screen points to root pixels, through the window's letterbox.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local k; k=$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {k = w / 320; if (h / 480 < k) k = h / 480; print k}')
  point() { awk -v x="$1" -v y="$2" -v X="$X" -v Y="$Y" -v w="$WIDTH" -v h="$HEIGHT" -v k="$k" \
    'BEGIN {printf "%d %d", X + (w - 320 * k) / 2 + x * k, Y + (h - 480 * k) / 2 + y * k}'; }
  case $kind in
    round)
      at 3; echo "$name $scale rss_launch_mb $(rss)" >> "$out"
      at 5; local c0; c0=$(ticks); at 35; local c1; c1=$(ticks)
      echo "$name $scale untouched_round_pct $(awk -v d=$((c1 - c0)) -v hz="$hz" 'BEGIN {printf "%.2f", 100 * d / hz / 30}')" >> "$out"
      at 55; c0=$(ticks); at 65; c1=$(ticks)
      echo "$name $scale idle_board_pct $(awk -v d=$((c1 - c0)) -v hz="$hz" 'BEGIN {printf "%.2f", 100 * d / hz / 10}')" >> "$out"
      ;;
    tap)
      at 3
      local chain=() c r n=0
      while [ $n -lt 200 ]; do
        for c in 0 1 2 3 4 5; do for r in 0 1 2 3 4 5 6; do
          [ $n -ge 200 ] && break
          # shellcheck disable=SC2046
          chain+=(mousemove $(point $((32 + 51 * c)) $(( (c % 2 ? 122 : 93) + 59 * r ))) click 1 sleep 0.1)
          n=$((n + 1))
        done; done
      done
      local c0 s0; c0=$(ticks); s0=$(date +%s.%N)
      xdotool "${chain[@]}"
      local c1 s1; c1=$(ticks); s1=$(date +%s.%N)
      echo "$name $scale tap_round_pct $(awk -v d=$((c1 - c0)) -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN {printf "%.2f", 100 * d / hz / (s1 - s0)}')" >> "$out"
      ;;
    rounds20)
      at 3; echo "$name $scale rss_launch_mb $(rss)" >> "$out"
      local i
      for i in $(seq 20); do
        at $((i * 52))
        [ "$i" -lt 20 ] && xdotool mousemove $(point 160 331) click 1
      done
      echo "$name $scale rss_20_rounds_mb $(rss)" >> "$out"
      ;;
  esac
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm"
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
}
export -f job
export work probe hz
export GAMES="$(for n in "${names[@]}"; do echo "$n=${game[$n]}"; done)"

list="$work/jobs"
: > "$list"
[ "$long" = 1 ] && for run in $(seq "$runs"); do for n in "${names[@]}"; do echo "$n 2 rounds20 $run"; done; done >> "$list"
for run in $(seq "$runs"); do
  for scale in $scales; do for n in "${names[@]}"; do
    echo "$n $scale round $run"; echo "$n $scale tap $run"
  done; done
done >> "$list"
runner() { declare -A game; while IFS='=' read -r n g; do game[$n]=$g; done <<< "$GAMES"; job "$@"; }
export -f runner
xargs -P "$jobs" -L 1 bash -c 'runner "$@"' _ < "$list"
if [ -n "$probe" ]; then
  for run in $(seq "$runs"); do for scale in $scales; do for n in "${names[@]}"; do runner "$n" "$scale" first "$run"; done; done; done
fi

# ---- the table: medians ----
awk '
  { key = $3 SUBSEP $1 SUBSEP $2; v[key] = v[key] " " $4; metrics[$3] = 1; cols[$1 SUBSEP $2] = 1 }
  function median(s,   a, n, i, j, t) {
    n = split(s, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n ? a[int((n + 1) / 2)] : "-"
  }
  END {
    nm = split("untouched_round_pct idle_board_pct tap_round_pct rss_launch_mb rss_20_rounds_mb first_ms", order, " ")
    nc = 0
    for (c in cols) colList[++nc] = c
    for (i = 1; i <= nc; i++) for (j = i + 1; j <= nc; j++) if (colList[j] < colList[i]) { t = colList[i]; colList[i] = colList[j]; colList[j] = t }
    printf "%-22s", "median of runs"
    for (i = 1; i <= nc; i++) { split(colList[i], p, SUBSEP); printf " %14s", p[1] " x" p[2] }
    printf "\n"
    for (m = 1; m <= nm; m++) {
      if (!(order[m] in metrics)) continue
      printf "%-22s", order[m]
      for (i = 1; i <= nc; i++) { split(colList[i], p, SUBSEP); k = order[m] SUBSEP p[1] SUBSEP p[2]; printf " %14s", (k in v) ? median(v[k]) : "-" }
      printf "\n"
    }
  }' "$work/results"
