#!/usr/bin/env bash
# Whole-process figures of the game against hostile input from outside, for one or more builds side
# by side (say a build of main and a build of a branch):
#   1. a headless launch (a replay of one round to the board, 50 s of game time) with each bad file at the preferences path: JSON nested
#      100,000 deep, a FIFO, a link to /dev/zero, a link to /dev/urandom, stale temporary files of
#      killed writes; wall time (median ms), peak memory (median MB), exit status, and what was left;
#   2. the peak memory of the desktop game under Xvfb when the ad server answers the round's ad
#      request with a 12,000 x 12,000 pixel PNG (about 140 KB), and what the banner made of it.
# Each launch is bounded by `timeout` (20 s), so a hang shows as exit status 124.
# Needs python3 (the picture and the ad server), Xvfb and GNU time.
# Usage: bench/hostile_files.sh [runs] build-dir...   (ONLY=launch or ONLY=ad runs one half)
set -euo pipefail
runs="${1:-5}"; shift
[ $# -gt 0 ] || set -- build
work="$(mktemp -d)"
trap 'kill ${xvfb:-} ${server:-} ${pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export POPSHEET_CompetitionFeedURL="http://127.0.0.1:9/PopsheetServer/competitions"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
folders() {
  rm -rf "$work/home"; mkdir -p "$work/home/config/popsheet"
  export XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" \
         XDG_STATE_HOME="$work/home/state"
}
prefs() { echo "$work/home/config/popsheet/preferences.json"; }

plant() {
  local p; p="$(prefs)"
  case "$1" in
    plain) ;;
    deep) python3 -c "import sys; sys.stdout.write('{\"topScores\": ' + '['*100000 + ']'*100000 + '}')" > "$p" ;;
    fifo) mkfifo "$p" ;;
    zero) ln -s /dev/zero "$p" ;;
    urandom) ln -s /dev/urandom "$p" ;;
    stale) echo '{"totalBubbles": 7}' > "$p"
           for s in Ab12Cd xY34zW Qq00Rr; do echo '{"totalBub' > "$p.tmp-$s"; touch -d '2 hours ago' "$p.tmp-$s"; done ;;
  esac
}

only="${ONLY:-all}"
echo "wait 50" > "$work/script.txt"
[ "$only" = ad ] || for kind in plain deep fifo zero urandom stale; do
  for build in "$@"; do
    game="$(cd "$build" && pwd)/popsheet"
    : > "$work/ms"; : > "$work/kb"; status=0
    for _ in $(seq "$runs"); do
      folders; plant "$kind"
      t0=$(date +%s%N)
      set +e
      /usr/bin/time -f "%M" -o "$work/time" timeout 20 "$game" --headless --script "$work/script.txt" 2>/dev/null
      status=$?
      set -e
      t1=$(date +%s%N)
      echo $(( (t1 - t0) / 1000000 )) >> "$work/ms"; tail -1 "$work/time" >> "$work/kb"
    done
    left=$(cd "$work/home/config/popsheet" && ls -A | sed 's/corrupt-.*/corrupt-DATE/' | tr '\n' ' ')
    printf '%-8s %-28s %6s ms %6s MB  exit %-3s  left: %s\n' "$kind" "$build" "$(median < "$work/ms")" \
      "$(( $(median < "$work/kb") / 1024 ))" "$status" "$left"
  done
done

[ "$only" = launch ] && exit 0
# The ad: one grey 12,000 x 12,000 PNG, compressed about a thousandfold, served as the creative.
python3 - "$work/ad.json" <<'PY'
import base64, json, struct, sys, zlib
w = h = 12000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
z = zlib.compressobj(9)
row = b"\0" + b"\x80" * w
body = b"".join(z.compress(row) for _ in range(h)) + z.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) + chunk(b"IDAT", body) + chunk(b"IEND", b"")
json.dump({"image": base64.b64encode(png).decode()}, open(sys.argv[1], "w"))
print("ad picture: %d x %d pixels, %d KB of PNG" % (w, h, len(png) // 1024))
PY
python3 - "$work/ad.json" "$work/port" <<'PY' & server=$!
import http.server, sys
body = open(sys.argv[1], "rb").read()
class Ad(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *args): pass
s = http.server.HTTPServer(("127.0.0.1", 0), Ad)
open(sys.argv[2], "w").write(str(s.server_address[1]))
s.serve_forever()
PY
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
export POPSHEET_AdServerURL="http://127.0.0.1:$(cat "$work/port")/ads"
Xvfb -displayfd 3 -screen 0 800x1100x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy
for build in "$@"; do
  game="$(cd "$build" && pwd)/popsheet"
  : > "$work/kb"
  for _ in $(seq "$runs"); do
    folders; rm -f "$work/trace"
    "$game" --scale 2 --window --trace "$work/trace" >/dev/null 2>&1 & pid=$!
    # The round ends at 45 s and asks for an ad; wait for the banner's answer (or the game's end).
    for _ in $(seq 1200); do grep -qE ' ad (received|failed)' "$work/trace" 2>/dev/null && break
                             kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    sleep 1
    awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null >> "$work/kb" || true
    outcome=$(grep -oE ' ad (received|failed)' "$work/trace" | tail -1 || true)
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; unset pid
  done
  printf 'ad 12000 px  %-28s peak %6s MB  banner:%s\n' "$build" "$(( $(median < "$work/kb") / 1024 ))" "${outcome:- none}"
done
