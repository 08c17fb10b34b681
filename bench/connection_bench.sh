#!/bin/sh
# Connection figures of the game server on loopback, each beside a floor of the same run:
#   - 1,000 fresh GET /ping (20 at a time, each on a new connection) while 10,000 idle keep-alive
#     connections and 1,000 slow clients (a request head, one byte every 2 s) are held open, against
#     the same 1,000 with nothing held (target: p99 under 50 ms);
#   - server memory per held connection, from its resident size before and after (target: under
#     64 KB);
#   - wrk -c1000 on the top list (100 rows), against the empty handler with the same bodies
#     (target: zero errors; p99 reported);
#   - four 50 MB package downloads at 20 MB/s at once: the server's growth in resident size while
#     they run (a streamed file is never held whole);
#   - the embedded server's settings (4 workers, 1 I/O thread): 20 avatar requests at once against
#     one alone, against 20 empty requests at once, and the same ratio of a trivial server inside
#     the load tool (what the loopback and the client alone cost).
# Usage: bench/connection_bench.sh [BUILD_DIR] [WRK_SECONDS]   (defaults: build/release, 10)
#   PACKAGES names a folder of built packages (default BUILD_DIR/packages).
# Not run in CI. Raises its open-file limit (needs a hard limit of at least 12,000).
set -eu

build=${1:-build/release}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
server="$build/server/vexbolt-server"
tool="$build/bench/connection_load_tool"
bodies="$build/bench/server_bench_tool"
for f in "$server" "$tool" "$bodies"; do
    [ -x "$f" ] || { echo "connection_bench: no $f (cmake --build --preset release)" >&2; exit 1; }
done
for c in wrk curl; do
    command -v "$c" >/dev/null || { echo "connection_bench: $c is needed" >&2; exit 1; }
done
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
# The client and the server each hold 11,000 sockets.
[ "$(ulimit -n)" -ge 12000 ] || { echo "connection_bench: open-file limit $(ulimit -n) is too low" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
hold_pid=""
cleanup() {
    [ -n "$hold_pid" ] && kill "$hold_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

VEXBOLT_SERVER_KEY=$(sed -n 's/.*"server": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
export VEXBOLT_SERVER_KEY
user_key=$(sed -n 's/.*"user": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
packages=${PACKAGES:-$build/packages}
ls "$packages/"*.zip >/dev/null 2>&1 ||
    { echo "connection_bench: no packages in $packages (build them, or set PACKAGES)" >&2; exit 1; }
mkdir -p "$work/packages"
cp "$packages/"*.zip "$packages/"*.txt "$work/packages/"
head -c 52428800 /dev/urandom >"$work/packages/big.zip"
"$bodies" toplist >"$work/toplist.txt"

# Starts the server with extra config members $1; sets server_pid and port.
start_server() {
    cat >"$work/server.json" <<JSON
{"keys": {"server": "$VEXBOLT_SERVER_KEY", "user": "$user_key"}, "store": {"enabled": false},
 "max_connections": 20000, "header_timeout_seconds": 120, "idle_timeout_seconds": 300,
 "address_writes_per_minute": 0, "player_writes_per_minute": 0, "packages_dir": "$work/packages" $1}
JSON
    "$server" --listen 127.0.0.1:0 --data "$work/data" --config "$work/server.json" \
        >/dev/null 2>"$work/server.log" &
    server_pid=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log" 2>/dev/null || true)
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "connection_bench: the server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"
}

# Runs wrk; prints "requests_per_second p99_ms errors".
run_wrk() {
    name=$1
    shift
    wrk -t4 -c1000 -d"${seconds}s" --timeout 5s --latency "$@" >"$work/$name.wrk" 2>&1 ||
        { cat "$work/$name.wrk" >&2; exit 1; }
    awk '
        /Requests\/sec:/ { rps = $2 }
        /Socket errors:/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
        /Non-2xx/ { errors += $NF }
        $1 == "99%" {
            v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
            ms = (unit == "us") ? v / 1000 : (unit == "s") ? v * 1000 : v
        }
        END { printf "%.0f %.3f %d\n", rps, ms, errors }' "$work/$name.wrk"
}

start_server ""
"$bodies" prepare "$port" 2000 "$work/secrets.txt" >/dev/null

# Fresh-connection latency with nothing held, then with 10,000 idle and 1,000 slow clients held.
floor=$("$tool" latency "$port" 1000 20)
rss0=$(rss_kb)
"$tool" hold "$port" 10000 1000 30 >"$work/hold.out" &
hold_pid=$!
for _ in $(seq 600); do
    grep -q ready "$work/hold.out" 2>/dev/null && break
    sleep 0.1
done
grep -q ready "$work/hold.out" || { echo "connection_bench: the held connections did not open" >&2; exit 1; }
sleep 1
rss1=$(rss_kb)
loaded=$("$tool" latency "$port" 1000 20)
wait "$hold_pid"
hold_pid=""
echo "$floor $loaded $rss0 $rss1" | awk '{
    printf "fresh /ping, nothing held:           p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  errors %d\n", $1, $2, $3, $4
    printf "fresh /ping, 10,000 idle + 1,000 slow: p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  errors %d  (p99 %.2fx the floor; target < 50 ms)\n", $5, $6, $7, $8, $6 / $2
    printf "server memory per held connection:   %.1f KB  (resident %d -> %d KB over 11,000; target < 64 KB)\n", ($10 - $9) / 11000, $9, $10
}'
echo "held at the end: $(cat "$work/hold.out" | tail -1)"

# The top list under 1,000 connections, beside the empty handler with the same bodies, after a
# short warm-up run that is not counted (the held connections have just closed).
sleep 2
wrk -t4 -c1000 -d2s "http://127.0.0.1:$port/ping" >/dev/null 2>&1 || true
empty=$(run_wrk empty -s "$here/server_bench.lua" "http://127.0.0.1:$port" -- /ping "$work/toplist.txt" 4)
top=$(run_wrk top -s "$here/server_bench.lua" "http://127.0.0.1:$port" -- /minigame/user/getpoint "$work/toplist.txt" 4)
echo "$empty $top" | awk '{
    printf "wrk -c1000 empty handler: %8.0f req/s  p99 %8.3f ms  errors %d\n", $1, $2, $3
    printf "wrk -c1000 top list:      %8.0f req/s  p99 %8.3f ms  errors %d  (%.1f %% of the empty handler; p99 %.2fx)\n", $4, $5, $6, 100 * $4 / $1, $5 / $2
}'

# Four 50 MB downloads at once, each held to 20 MB/s: the server's resident growth meanwhile.
rss0=$(rss_kb)
peak=$rss0
downloads=""
for _ in 1 2 3 4; do
    curl -s --limit-rate 20M -o /dev/null "http://127.0.0.1:$port/packages/big.zip" &
    downloads="$downloads $!"
done
for _ in $(seq 25); do
    sleep 0.1
    r=$(rss_kb)
    [ "$r" -gt "$peak" ] && peak=$r
done
for p in $downloads; do wait "$p" || true; done
echo "four 50 MB downloads at once: server resident growth $((peak - rss0)) KB (200 MB sent)"
stop_server

# The embedded server's settings: 20 avatar requests at once against one alone.
start_server ', "workers": 4, "io_threads": 1'
# (bench/avatar_bench.sh repeats this over several runs, with pictures drawn and cached.)
"$tool" avatars "$port" 20 | awk '{
    printf "avatars, embedded settings: one alone %.3f ms, 20 at once %.3f ms  (%.2fx; 20 pings at once %.3f ms, avatars %.2fx that; trivial server: 20 at once %.2fx one)\n", $1, $2, $2 / $1, $4, $2 / $4, $6 / $5
}'
stop_server
