#!/bin/sh
# Avatar figures of the game server with the embedded server's settings (4 workers, 1 I/O thread),
# on loopback: one avatar request alone against 20 at once (each on a connection of its own), and
# beside them the same two with the empty handler (GET /ping), the floor of what the server's
# connections cost, and the same two against a trivial server inside the load tool (one epoll
# thread answering a fixed 200), the floor of what the loopback and the one-thread client cost.
# Each run is 40 alternated rounds of the six, reported as medians; the runs' figures are then
# given as their median. Three kinds of run alternate: "cached" asks the same 20 players every round
# on fresh connections (their pictures come from the server's cache), "drawn" asks players never
# asked before (every picture is drawn and compressed), "keepalive" is "cached" over connections
# kept open between rounds (as the game's HTTP client keeps them).
# Target: 20 avatars at once take no longer than one alone, as far as the floor allows: the ratio
# "20 at once / one" beside the same ratio of the trivial server.
# Usage: bench/avatar_bench.sh [BUILD_DIR] [RUNS]   (defaults: build/release, 5)
#   PACKAGES names a folder of built packages (default BUILD_DIR/packages); SERVER another server
#   binary (to compare builds); IO_THREADS the server's I/O threads (default 1). Not run in CI.
set -eu

build=${1:-build/release}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
server=${SERVER:-$build/server/vexbolt-server}
tool="$build/bench/connection_load_tool"
for f in "$server" "$tool"; do
    [ -x "$f" ] || { echo "avatar_bench: no $f (cmake --build --preset release)" >&2; exit 1; }
done
packages=$(cd "${PACKAGES:-$build/packages}" && pwd)

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

VEXBOLT_SERVER_KEY=$(sed -n 's/.*"server": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
export VEXBOLT_SERVER_KEY
user_key=$(sed -n 's/.*"user": *"\([^"]*\)".*/\1/p' "$root/config/game.json" | head -1)
cat >"$work/server.json" <<JSON
{"keys": {"server": "$VEXBOLT_SERVER_KEY", "user": "$user_key"}, "store": {"enabled": false},
 "workers": 4, "io_threads": ${IO_THREADS:-1}, "packages_dir": "$packages"}
JSON
"$server" --listen 127.0.0.1:0 --data "$work/data" --config "$work/server.json" >/dev/null 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log" 2>/dev/null || true)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "avatar_bench: the server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }

echo "embedded settings, $runs runs of 40 rounds; medians in ms; (x one) = 20 at once / one alone"
echo "run  kind       avatar: one  20 at once (x one)   /ping: one  20 at once (x one)   floor: one  20 at once (x one)"
for run in $(seq "$runs"); do
    for kind in cached drawn keepalive; do
        case $kind in
        cached) "$tool" avatars "$port" 20 ;;
        drawn) "$tool" avatars "$port" 20 fresh ;;
        keepalive) "$tool" avatars "$port" 20 keepalive ;;
        esac | awk -v run="$run" -v kind="$kind" '{
            printf "%-4d %-9s %11.3f %11.3f (%5.2fx) %11.3f %11.3f (%5.2fx) %11.3f %11.3f (%5.2fx)\n", run, kind, $1, $2, $2 / $1, $3, $4, $4 / $3, $5, $6, $6 / $5
        }'
    done
done | tee "$work/runs.txt"
awk '
    function median(list, n,    i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { gsub(/[()x]/, ""); k = $2; n[k]++; one[k, n[k]] = $3; at[k, n[k]] = $4; ratio[k, n[k]] = $5; ping[k, n[k]] = $8; floor[k, n[k]] = $11; fone[k, n[k]] = $9; fat[k, n[k]] = $10 }
    END {
        for (k in n) {
            for (i = 1; i <= n[k]; i++) { a[i] = ratio[k, i]; b[i] = ping[k, i]; c[i] = floor[k, i]; d[i] = one[k, i]; e[i] = at[k, i]; f[i] = fone[k, i]; g[i] = fat[k, i] }
            printf "median of %d runs, %-9s: 20 avatars at once %.2fx one alone (pings %.2fx, trivial server %.2fx); one avatar %.3f ms, 20 at once %.3f ms (trivial server %.3f, %.3f ms)\n", n[k], k, median(a, n[k]), median(b, n[k]), median(c, n[k]), median(d, n[k]), median(e, n[k]), median(f, n[k]), median(g, n[k])
        }
    }' "$work/runs.txt"
