#!/usr/bin/env bash
# The leaderboard service's figures, on a database of one million verified scores (seed.sql) in a
# throwaway PostgreSQL cluster with the default durability (fsync and synchronous commits on):
#   - submissions: 200 clients for 30 s (wrk), each PUT a record for a fresh issued round: as fast
#     as they can, then each waiting 95 ms between requests (about 2,000 a second offered);
#   - reads: the top 25 of each scope and a page deep down, 16 clients for 10 s (the latency of a
#     read on a busy server, not of a queue of 200);
#   - the rank of a median round: GET /v1/rounds/ID (its ranks today, this week, all time) and the
#     board around a median player (around=me), 16 clients for 10 s;
#   - verifications a second: one worker process (one core), then four, over the queued records.
# Each figure is the median of RUNS runs, with the load average (uptime's first figure) at the start
# of the figure's first run and the end of its last. Usage: bench/server/run.sh [BUILD[,BUILD...]] [RUNS]
# With several build folders (say the code before a change and after it), each gets its own API on
# the same database and the runs of each figure take the builds in turn, so that the figures of
# every build meet the same moments of a shared machine's other load; they are printed side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
IFS=, read -r -a builds <<<"${1:-build}"
runs="${2:-3}"
servers=()
for b in "${builds[@]}"; do servers+=("$(cd "$b" && pwd)/server/popsheet-server"); done
nb=${#builds[@]}
server="${servers[0]}"
bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
here="$PWD/bench/server"
work="$(mktemp -d /tmp/popsheet-bench-XXXXXX)"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); chown postgres: "$work"; fi
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "${as_owner[@]}" "$bin/pg_ctl" stop -s -m immediate -D "$work/data" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"${as_owner[@]}" "$bin/initdb" -D "$work/data" -U popsheet -A trust --no-locale >/dev/null
"${as_owner[@]}" "$bin/pg_ctl" start -w -s -D "$work/data" -l "$work/server.log" -o \
  "-c listen_addresses='' -c unix_socket_directories=$work -c max_connections=300 -c shared_buffers=512MB"
export DATABASE_URL="host=$work user=popsheet dbname=postgres"
psql() { "$bin/psql" -h "$work" -U popsheet -d postgres -qtAX "$@"; }

seed=20261219
per_run=250000
"$server" migrate >/dev/null
rules="$("$server" sample-record 1 1 | sed -n 's/^rules //p')"
echo "seeding one million scores..." >&2
psql -v seed="$seed" -v rules="$rules" -v issued=$((per_run * runs * 2 * nb)) -f "$here/seed.sql"
first_issued="$(psql -c "SELECT min(id) FROM rounds WHERE state = 'issued'")"
"$server" sample-record "$seed" 120 | python3 -c 'import json,sys; print(json.dumps({"record": sys.stdin.read()}))' \
  > "$work/body.json"

ports=()
for k in "${!servers[@]}"; do
  ports+=($((18722 + k)))
  "${servers[$k]}" serve --listen 127.0.0.1:${ports[$k]} --threads 32 --address-rate 0 --player-rate 0 \
    > "$work/api$k.log" 2>&1 &
  pids+=($!)
  until grep -q "listening on" "$work/api$k.log"; do
    if ! kill -0 "${pids[$k]}" 2>/dev/null; then cat "$work/api$k.log" >&2; exit 1; fi
    sleep 0.2
  done
done

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# wrk's figures: requests a second, p50 and p99 in milliseconds, non-2xx answers.
wrk_run() {
  local out
  out="$(wrk "$@" --latency)"
  local rps p50 p99 bad
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p50="$(awk '$1 == "50%" {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  bad="$(awk '/Non-2xx/ {print $5}' <<<"$out")"
  ms() { awk -v v="$1" 'BEGIN { if (v ~ /us$/) print v/1000; else if (v ~ /ms$/) print v+0; else print v*1000 }'; }
  echo "$rps $(ms "$p50") $(ms "$p99") ${bad:-0}"
}
load() { awk '{print $1}' /proc/loadavg; }
# Lines of "BUILD rps p50 p99 bad" on the input, RUNS per build: a line per build with the medians.
report() {  # NAME, the load average at the start
  local name="$1" start="$2" lines k
  lines="$(cat)"
  for k in "${!builds[@]}"; do
    local mine
    mine="$(awk -v k="$k" '$1 == k {print $2, $3, $4, $5}' <<<"$lines")"
    printf '%-40s %-14s %10s/s   p50 %7s ms   p99 %7s ms   non-2xx %s   load %s..%s\n' "$name" "${builds[$k]}" \
      "$(awk '{print $1}' <<<"$mine" | median)" "$(awk '{print $2}' <<<"$mine" | median)" \
      "$(awk '{print $3}' <<<"$mine" | median)" "$(awk '{print $4}' <<<"$mine" | median)" "$start" "$(load)"
  done
}
# Each build in turn, RUNS times: "BUILD figures" lines. The command gets the build's index in $k.
each() {
  local i k
  for i in $(seq 0 $((runs - 1))); do
    for k in "${!builds[@]}"; do echo "$k $(run=$i k=$k "$@")"; done
  done
}

# Each run of each build submits for rounds of its own.
submit() {  # the first of the runs' rounds, wrk's arguments
  local first=$(( $1 + (run * nb + k) * per_run ))
  shift
  FIRST_ROUND=$first WRK_THREADS=4 BODY_FILE="$work/body.json" \
    wrk_run -t4 -c200 -d30s -s "$here/submit.lua" "$@" http://127.0.0.1:${ports[$k]}
}
start="$(load)"
each submit "$first_issued" | report "submissions (200 clients, 30 s)" "$start"
start="$(load)"
PACE_MS=95 each submit $((first_issued + runs * nb * per_run)) | report "submissions paced (200 clients ~2,000/s)" "$start"
get() {  # the path, the token, wrk's arguments
  local path="$1" token="$2"
  shift 2
  GET_PATH="$path" TOKEN="$token" wrk_run -t4 -d10s -s "$here/get.lua" "$@" http://127.0.0.1:${ports[$k]}
}

day_start=$(( $(date +%s) / 86400 * 86400 ))
for target in "scope=all" "scope=week" "scope=today&day_start=$day_start" "scope=all&after=500000"; do
  start="$(load)"
  each get "/v1/leaderboards/org.popsheet.bench?$target" "" -c16 | report "board $target" "$start"
done

read -r median_round median_player < <(psql -c "SELECT round_id, player_id FROM scores WHERE category = 'org.popsheet.bench'
  ORDER BY score DESC, reported_at, round_id OFFSET 500000 LIMIT 1" | tr '|' ' ')
start="$(load)"
each get "/v1/rounds/$median_round" "benchtoken$median_player" -c16 | report "rank of a median round (3 scopes)" "$start"
start="$(load)"
each get "/v1/leaderboards/org.popsheet.bench?scope=all&around=me&limit=10" "benchtoken$median_player" -c16 \
  | report "board around a median player" "$start"
start="$(load)"
each get "/v1/leaderboards/org.popsheet.bench?scope=week" "" -c200 | report "board scope=week, 200 clients" "$start"

queued="$(psql -c "SELECT count(*) FROM jobs")"
echo "records queued for verification: $queued" >&2
verify() {  # the number of worker processes
  local before after wpids=()
  before="$(psql -c "SELECT coalesce(sum(n), 0) FROM verification_outcomes")"
  for _ in $(seq "$1"); do "${servers[$k]}" worker >/dev/null 2>&1 & wpids+=($!); done
  sleep 15
  after="$(psql -c "SELECT coalesce(sum(n), 0) FROM verification_outcomes")"
  kill -TERM "${wpids[@]}"; wait "${wpids[@]}" 2>/dev/null || true
  echo "$(( (after - before) / 15 )) 0 0 0"
}
for workers in 1 4; do
  start="$(load)"
  each verify "$workers" | report "verifications, $workers worker(s)" "$start"
done
psql -c "SELECT outcome, sum(n) FROM verification_outcomes GROUP BY 1" >&2
if [ -n "${EXPLAIN_OUT:-}" ]; then
  now_us=$(( $(date +%s) * 1000000 ))
  wstart=$(( now_us - 7 * 86400 * 1000000 ))
  wq0=$(( (wstart + 899999999) / 900000000 * 900000000 ))
  wh0=$(( (wq0 + 3599999999) / 3600000000 * 3600000000 ))
  wd0=$(( (wh0 + 86399999999) / 86400000000 * 86400000000 ))
  nd=$(( now_us / 86400000000 * 86400000000 ))
  nh=$(( now_us / 3600000000 * 3600000000 ))
  psql -v wstart=$wstart -v wq0=$wq0 -v wh0=$wh0 -v wd0=$wd0 -v nd=$nd -v nh=$nh -v player="$median_player" -v round="$median_round" \
    -f "$here/explain.sql" > "$EXPLAIN_OUT"
fi
