#!/bin/sh
# Whole-program figures of a start on a bad network, headless (the virtual clock's waits cost no
# wall time, so the wall time is what the network costs), each against a healthy embedded server
# measured in the same run:
#   1. a returning player (both packages installed) whose server is down (nothing listens on its
#      port; target: at most 1 s more than the healthy start) or never answers (takes connections,
#      says nothing; target: at most 8 s more, the start-up check's time);
#   2. a first start whose server is down or never answers (it enters on the shipped packages);
#   3. a first start over a link of 50 KB/s to a `vexbolt-server` of its own (3.3 MB of packages;
#      about 70 s; VEXBOLT_SKIP_SLOW=1 leaves it out).
# Every run must reach the home screen. Usage: bench/startup_network_run.sh BUILD_DIR [RUNS]
set -eu

build=${1:?usage: startup_network_run.sh BUILD_DIR [RUNS]}
runs=${2:-3}
program="$build/desktop/vexbolt"
tool="$build/bench/slow_network_tool"
for file in "$program" "$tool" "$build/server/vexbolt-server"; do
    [ -x "$file" ] || { echo "startup_network_run: no program at $file" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
seconds=12

# Runs the program once with a fresh copy of data folder $2 (empty: a fresh folder); prints its wall
# time in seconds. The home screen must have been reached.
wall() {
    name=$1
    seed=$2
    shift 2
    data="$work/run-$name"
    rm -rf "$data"
    if [ -n "$seed" ]; then cp -a "$seed" "$data"; fi
    start=$(date +%s.%N)
    "$program" --headless --seconds "$seconds" --data-dir "$data" "$@" >"$work/$name.log" 2>&1 ||
        { echo "startup_network_run: $name failed:" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
    end=$(date +%s.%N)
    grep -q 'trackScreen {"screenName":"HomeLayer"}' "$data/host.log" ||
        { echo "startup_network_run: $name did not reach the home screen" >&2; exit 1; }
    echo "$end - $start" | bc -l
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# A port nothing listens on: the silent tool's, once it has ended.
"$tool" silent 0 >"$work/down.port"
down="http://127.0.0.1:$(cat "$work/down.port")/"
"$tool" silent 3600 >"$work/silent.port" &
pids="$pids $!"
while [ ! -s "$work/silent.port" ]; do sleep 0.05; done
silent="http://127.0.0.1:$(cat "$work/silent.port")/"

# A returning player's folder.
wall installed "" >/dev/null
cp -a "$work/run-installed" "$work/installed"

for name in healthy down silent first-down first-silent; do : >"$work/$name"; done
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    wall healthy "$work/installed" >>"$work/healthy"
    wall down "$work/installed" --server "$down" >>"$work/down"
    wall silent "$work/installed" --server "$silent" >>"$work/silent"
    wall first-down "" --server "$down" >>"$work/first-down"
    wall first-silent "" --server "$silent" >>"$work/first-silent"
done
healthy=$(median <"$work/healthy")
printf 'cores: %s, runs: %s (medians of wall time to the end of a %s s headless run)\n' "$(nproc)" "$runs" "$seconds"
printf 'returning player, healthy embedded server: %.3f s (the baseline)\n' "$healthy"
for name in down silent first-down first-silent; do
    value=$(median <"$work/$name")
    printf '%-40s %.3f s, %+.3f s against the baseline (%.2f x)\n' "$name:" "$value" \
        "$(echo "$value - $healthy" | bc -l)" "$(echo "$value / $healthy" | bc -l)"
done

if [ "${VEXBOLT_SKIP_SLOW:-0}" != 1 ]; then
    "$tool" silent 0 >"$work/server.port"
    port=$(cat "$work/server.port")
    "$build/server/vexbolt-server" --listen "127.0.0.1:$port" --data "$work/server" >"$work/server.log" 2>&1 &
    pids="$pids $!"
    "$tool" throttle "$port" 50000 3600 >"$work/slow.port" &
    pids="$pids $!"
    while [ ! -s "$work/slow.port" ]; do sleep 0.05; done
    sleep 0.5
    slow=$(wall slow "" --server "http://127.0.0.1:$(cat "$work/slow.port")/")
    grep -q "resource.zip version .* installed" "$work/slow.log" ||
        { echo "startup_network_run: the slow start did not install the packages" >&2; exit 1; }
    printf 'first start over 50 KB/s (3.3 MB of packages): %.1f s, %.2f x the time the bytes need at that rate\n' \
        "$slow" "$(echo "$slow / (3324363 / 50000)" | bc -l)"
fi
