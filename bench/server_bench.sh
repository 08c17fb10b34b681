#!/bin/sh
# Load figures of the game server, with wrk on loopback, on SQLite and on PostgreSQL:
#   score inserts (every request a new best of one of 2000 players) and top-list requests (100 rows),
#   each as requests per second and p99 latency against an empty handler (POST "/ping" with the
#   same request bodies through the same wrk script) of the same server in the same run. Targets: top list >= 50 % of the empty handler on both backends, score
#   inserts >= 25 % on SQLite; PostgreSQL inserts are reported as measured (bounded by commit flushes).
#   The top list is served from the server's in-memory cache here; the database query behind it, as
#   it runs when the cache has no answer, is timed by bench/storage_bench against sqlite3 itself.
# Usage: bench/server_bench.sh [BUILD_DIR] [SECONDS]   (defaults: build/release, 30)
#   CONNECTIONS (default 32) and THREADS (default 4) set wrk's load; PACKAGES a folder of built
#   packages (default BUILD_DIR/packages). Not run in CI.
set -eu

build=${1:-build/release}
seconds=${2:-30}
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
"$tool" inserts "$players" 100 >"$work/inserts.txt"
"$tool" toplist >"$work/toplist.txt"

# Starts the server on DATABASE; sets server_pid and port.
start_server() {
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
    # The floor: the same requests, through the same script, to the empty handler.
    empty=$(run_wrk "$backend-empty" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
        -- /ping "$work/toplist.txt" "$threads")
    top=$(run_wrk "$backend-top" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
        -- /minigame/user/getpoint "$work/toplist.txt" "$threads")
    ins=$(run_wrk "$backend-insert" -s "$here/server_bench.lua" "http://127.0.0.1:$port" \
        -- /minigame/user/insertpoint "$work/inserts.txt" "$threads")
    echo "$empty" "$top" "$ins" | awk -v b="$backend" '{
        printf "%-10s %-14s %9.0f req/s  %6.1f %%   p99 %7.3f ms  (%.1fx)\n", b, "empty handler", $1, 100, $2, 1
        printf "%-10s %-14s %9.0f req/s  %6.1f %%   p99 %7.3f ms  (%.1fx)\n", b, "top list", $3, 100 * $3 / $1, $4, $4 / $2
        printf "%-10s %-14s %9.0f req/s  %6.1f %%   p99 %7.3f ms  (%.1fx)\n", b, "score insert", $5, 100 * $5 / $1, $6, $6 / $2
    }'
}

echo "wrk: $threads threads, $connections connections, ${seconds} s per run; ratios against the empty handler"

start_server "sqlite:$work/data/bench.sqlite"
"$tool" prepare "$port" "$players"
report sqlite
stop_server

for dir in /usr/lib/postgresql/*/bin; do [ -x "$dir/initdb" ] && pgbin=$dir; done
if [ -z "$pgbin" ]; then
    echo "postgresql: not installed, skipped (Debian package 'postgresql')"
    exit 0
fi
mkdir -p "$work/pg" "$work/pgsock"
[ "$(id -u)" -eq 0 ] && chown postgres "$work" "$work/pg" "$work/pgsock"
chmod 755 "$work"
as_postgres "$pgbin/initdb" -A trust -U postgres -D "$work/pg" >/dev/null
pgport=$((20000 + $$ % 20000))
as_postgres "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pgsock/log" -w \
    -o "-c listen_addresses='' -k $work/pgsock -p $pgport -c max_connections=200" start >/dev/null
start_server "postgresql://postgres@/postgres?host=$work/pgsock&port=$pgport"
"$tool" prepare "$port" "$players"
report postgresql
stop_server
