#!/bin/sh
# Several game servers on one PostgreSQL database behind haproxy, on loopback: 1, 2 and 4
# vexbolt-server processes on one throwaway cluster, a mixed load from wrk (90 % top lists, 10 %
# score inserts from 10,000 players), throughput and p99 for each count against the single server.
# Then, for the largest count: scores sent while the load runs are all in the database at the end
# (every one the server acknowledged), and a score sent through one server shows in another's top
# list within the second each keeps it.
# Usage: bench/scale_bench.sh [BUILD_DIR] [SECONDS]   (defaults: build/release, 15)
#   CONNECTIONS (default 200) and THREADS (default 4) set wrk's load. Not run in CI.
set -eu

build=${1:-build/release}
seconds=${2:-15}
connections=${CONNECTIONS:-200}
threads=${THREADS:-4}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
server="$build/server/vexbolt-server"
tool="$build/bench/server_bench_tool"
for f in "$server" "$tool"; do
    [ -x "$f" ] || { echo "scale_bench: no $f (cmake --build --preset release)" >&2; exit 1; }
done
for c in wrk haproxy psql curl; do
    command -v "$c" >/dev/null || { echo "scale_bench: $c is needed" >&2; exit 1; }
done
pgbin=""
for dir in /usr/lib/postgresql/*/bin; do [ -x "$dir/initdb" ] && pgbin=$dir; done
[ -n "$pgbin" ] || { echo "scale_bench: PostgreSQL is not installed" >&2; exit 1; }
ulimit -n 16384 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    if [ -d "$work/pg" ]; then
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
players=10000
"$tool" toplist >"$work/toplist.txt"

mkdir -p "$work/pg" "$work/pgsock"
[ "$(id -u)" -eq 0 ] && chown postgres "$work" "$work/pg" "$work/pgsock"
chmod 755 "$work"
as_postgres "$pgbin/initdb" -A trust -U postgres -D "$work/pg" >/dev/null
pgport=$((20000 + $$ % 20000))
as_postgres "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pgsock/log" -w \
    -o "-c listen_addresses='' -k $work/pgsock -p $pgport -c max_connections=300" start >/dev/null
database="postgresql://postgres@/postgres?host=$work/pgsock&port=$pgport"
packages=${PACKAGES:-$build/packages}
cat >"$work/server.json" <<JSON
{"keys": {"server": "$VEXBOLT_SERVER_KEY", "user": "$user_key"}, "store": {"enabled": false},
 "database": "$database", "packages_dir": "$packages", "workers": 16,
 "address_writes_per_minute": 0, "player_writes_per_minute": 0}
JSON

# Starts N servers and haproxy in front of them; sets ports, lb_port and appends to pids.
start_cluster() {
    ports=""
    for i in $(seq "$1"); do
        "$server" --listen 127.0.0.1:0 --data "$work/data$i" --config "$work/server.json" \
            >/dev/null 2>"$work/server$i.log" &
        pids="$pids $!"
        port=""
        for _ in $(seq 100); do
            port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server$i.log" 2>/dev/null || true)
            [ -n "$port" ] && break
            sleep 0.1
        done
        [ -n "$port" ] || { echo "scale_bench: server $i did not start:" >&2; cat "$work/server$i.log" >&2; exit 1; }
        ports="$ports $port"
    done
    lb_port=$((30000 + $$ % 20000))
    {
        printf 'global\n    maxconn 4000\n'
        printf 'defaults\n    mode http\n    timeout connect 5s\n    timeout client 30s\n    timeout server 30s\n'
        printf '    option http-keep-alive\n'
        printf 'frontend fe\n    bind 127.0.0.1:%s\n    default_backend be\n' "$lb_port"
        printf 'backend be\n    balance roundrobin\n'
        n=0
        for p in $ports; do
            n=$((n + 1))
            printf '    server s%s 127.0.0.1:%s\n' "$n" "$p"
        done
    } >"$work/haproxy.cfg"
    haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 50); do
        curl -sf "http://127.0.0.1:$lb_port/healthz" >/dev/null 2>&1 && break
        sleep 0.1
    done
}

stop_cluster() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    pids=""
}

# Runs the mixed load through haproxy; prints "requests_per_second p99_ms errors".
run_wrk() {
    wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 5s --latency -s "$here/scale_bench.lua" \
        "http://127.0.0.1:$lb_port" -- "$work/toplist.txt" "$work/inserts.txt" "$threads" >"$work/wrk.out" 2>&1 ||
        { cat "$work/wrk.out" >&2; exit 1; }
    awk '
        /Requests\/sec:/ { rps = $2 }
        /Socket errors:/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
        /Non-2xx/ { errors += $NF }
        $1 == "99%" {
            v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
            ms = (unit == "us") ? v / 1000 : (unit == "s") ? v * 1000 : v
        }
        END { printf "%.0f %.3f %d\n", rps, ms, errors }' "$work/wrk.out"
}

echo "wrk: $threads threads, $connections connections, ${seconds} s per run through haproxy; 90 % top lists, 10 % inserts"
start_cluster 1
"$tool" prepare "$lb_port" "$players" "$work/secrets.txt"
"$tool" inserts "$work/secrets.txt" 20 >"$work/inserts.txt"
base=""
for count in 1 2 4; do
    [ "$count" -gt 1 ] && start_cluster "$count"
    if [ "$count" -eq 4 ]; then
        # Scores sent while the load runs: each one acknowledged must be in the database.
        "$tool" acked "$lb_port" "$work/secrets.txt" 4000 >"$work/acked.txt" &
        acked_pid=$!
    fi
    result=$(run_wrk)
    [ -z "$base" ] && base=$result
    echo "$count $result $base" | awk '{
        printf "%d server(s): %8.0f req/s  p99 %8.3f ms  errors %d  (throughput %.2fx one server)\n", $1, $2, $3, $4, $2 / $5
    }'
    if [ "$count" -eq 4 ]; then
        wait "$acked_pid"
        set -- $ports
        delay=$("$tool" cachecheck "$1" "$2" "$work/secrets.txt")
        echo "a score sent to one server showed in another's top list after $delay ms (it keeps a list at most 1000 ms)"
    fi
    stop_cluster
done

# Every acknowledged score is there (the stored best is at least it).
as_postgres psql -At -F ' ' -h "$work/pgsock" -p "$pgport" -U postgres postgres \
    -c "SELECT userid, point FROM scores WHERE type = 'Survey'" >"$work/stored.txt"
awk 'NR == FNR { best[$1] = $2; next } { n++; if (!($1 in best) || best[$1] + 0 < $2 + 0) missing++ }
     END { printf "acknowledged scores sent under load: %d, missing from the database: %d\n", n, missing + 0;
           exit missing > 0 }' "$work/stored.txt" "$work/acked.txt"
