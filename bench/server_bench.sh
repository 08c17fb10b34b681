#!/bin/sh
# Load figures of the game server, with wrk on loopback, on SQLite and on PostgreSQL:
#   score inserts (every request a new best of one of 2000 players) and top-list requests (100 rows),
#   each as requests per second and p99 latency against an empty handler (POST "/ping" with the
#   same request bodies through the same wrk script) of the same server in the same run. Each of
#   RUNS runs measures the four side by side (empty with top-list bodies, top list, empty with
#   score bodies, score inserts); the summary gives the median ratio of the runs.
#   Targets: top list >= 50 % of the empty handler on both backends, score inserts >= 25 % on
#   SQLite; PostgreSQL inserts are reported as measured (bounded by commit flushes).
#   The top list is served from the server's in-memory cache here; the database query behind it, as
#   it runs when the cache has no answer, is timed by bench/storage_bench against sqlite3 itself.
# Usage: bench/server_bench.sh [BUILD_DIR] [SECONDS]   (defaults: build/release, 10)
#   CONNECTIONS (default 32) and THREADS (default 4) set wrk's load, RUNS (default 5) the runs,
#   BACKENDS (default "sqlite postgresql") which backends; PACKAGES a folder of built packages
#   (default BUILD_DIR/packages). Not run in CI.
set -eu

build=${1:-build/release}
seconds=${2:-10}
runs=${RUNS:-5}
backends=${BACKENDS:-sqlite postgresql}
connections=${CONNECTIONS:-32}
threads=${THREADS:-4}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
server="$build/server/vexbolt-server"
tool="$build/bench/server_bench_tool"
for f in "$server" "$tool"; do
    [ -x "$f" ] || { echo "server_bench: no $f (cmake --build --preset release)" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "server_bench: wrk is needed (Debian package 'wrk')" >&2; exit 1; }

work=$(mktemp -d)
pgbin=""
cleanup() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    if [ -n "$pgbin" ] && [ -d "$work/pg" ]; then
        as_postgres "$pgbin/pg_ctl" -D "$work/pg" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

VEXBOLT_SERVER_KEY=$(sed -n 's/.*"server": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
export VEXBOLT_SERVER_KEY
user_key=$(sed -n 's/.*"user": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
players=2000
"$tool" toplist >"$work/toplist.txt"

# Starts the server on DATABASE; sets server_pid and port.
start_server() {
    mkdir -p "$work/data"
    "$server" --listen 127.0.0.1:0 --data "$work/data" --database "$1" --config "$work/server.json" \
        >/dev/null 2>"$work/server.log" &
    server_pid=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log" 2>/dev/null || true)
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "server_bench: the server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}

# Runs wrk; prints "requests_per_second p99_ms".
run_wrk() {
    name=$1
    shift
    wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" >"$work/$name.wrk" 2>&1 ||
        { cat "$work/$name.wrk" >&2; exit 1; }
    if grep -q 'Non-2xx' "$work/$name.wrk"; then
        echo "server_bench: $name had failed requests:" >&2
        cat "$work/$name.wrk" >&2
        exit 1
    fi
    awk '
        /Requests\/sec:/ { rps = $2 }
        $1 == "99%" {
            v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
            ms = (unit == "us") ? v / 1000 : (unit == "s") ? v * 1000 : v
        }
        END { printf "%.0f %.3f\n", rps, ms }' "$work/$name.wrk"
}

# The packages it serves (a release build may not have made them): PACKAGES overrides.
packages=$(cd "${PACKAGES:-$build/packages}" && pwd)
cat >"$work/server.json" <<JSON
{"workers": $((connections + 8)), "keys": {"server": "$VEXBOLT_SERVER_KEY", "user": "$user_key"},
 "address_writes_per_minute": 0, "player_writes_per_minute": 0, "store": {"enabled": false},
 "packages_dir": "$packages"}
JSON

report() {
    backend=$1
    : >"$work/$backend.runs"
    for run in $(seq "$runs"); do
        # Every run's scores are above the last run's, so each insert is a new best (a write).
        "$tool" inserts "$work/secrets.txt" 100 $((run * 1000)) >"$work/inserts.txt"
        # The floors: the same requests, through the same script, to the empty handler.
        empty=$(run_wrk "$backend-empty" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
            -- /ping "$work/toplist.txt" "$threads")
        top=$(run_wrk "$backend-top" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
            -- /minigame/user/getpoint "$work/toplist.txt" "$threads")
        emptyins=$(run_wrk "$backend-empty-inserts" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
            -- /ping "$work/inserts.txt" "$threads")
        ins=$(run_wrk "$backend-insert" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
            -- /minigame/user/insertpoint "$work/inserts.txt" "$threads")
        echo "$run $empty $top $emptyins $ins" | tee -a "$work/$backend.runs" | awk -v b="$backend" '{
            printf "%-10s run %d  empty %7.0f req/s p99 %6.3f ms | top list %7.0f req/s %5.1f %% p99 %6.3f ms | empty %7.0f req/s p99 %6.3f ms | score insert %7.0f req/s %5.1f %% p99 %6.3f ms\n", b, $1, $2, $3, $4, 100 * $4 / $2, $5, $6, $7, $8, 100 * $8 / $6, $9
        }'
    done
    awk -v b="$backend" '
        function median(list, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
            return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
        }
        { n++; top[n] = 100 * $4 / $2; ins[n] = 100 * $8 / $6; lo = (n == 1 || ins[n] < lo) ? ins[n] : lo; hi = (n == 1 || ins[n] > hi) ? ins[n] : hi }
        END {
            printf "%-10s median of %d runs: top list %.1f %% of the empty handler (target >= 50 %%), score insert %.1f %% (%.1f-%.1f %%; target on SQLite >= 25 %%)\n", b, n, median(top, n), median(ins, n), lo, hi
        }' "$work/$backend.runs"
}

echo "wrk: $threads threads, $connections connections, ${seconds} s per measure, $runs runs; ratios against the empty handler"

for backend in $backends; do
    case $backend in
    sqlite)
        start_server "sqlite:$work/data/bench.sqlite"
        ;;
    postgresql)
        for dir in /usr/lib/postgresql/*/bin; do [ -x "$dir/initdb" ] && pgbin=$dir; done
        if [ -z "$pgbin" ]; then
            echo "postgresql: not installed, skipped (Debian package 'postgresql')"
            continue
        fi
        mkdir -p "$work/pg" "$work/pgsock"
        [ "$(id -u)" -eq 0 ] && chown postgres "$work" "$work/pg" "$work/pgsock"
        chmod 755 "$work"
        as_postgres "$pgbin/initdb" -A trust -U postgres -D "$work/pg" >/dev/null
        pgport=$((20000 + $$ % 20000))
        as_postgres "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pgsock/log" -w \
            -o "-c listen_addresses='' -k $work/pgsock -p $pgport -c max_connections=200" start >/dev/null
        start_server "postgresql://postgres@/postgres?host=$work/pgsock&port=$pgport"
        ;;
    *)
        echo "server_bench: unknown backend $backend" >&2
        exit 1
        ;;
    esac
    "$tool" prepare "$port" "$players" "$work/secrets.txt"
    report "$backend"
    stop_server
done
