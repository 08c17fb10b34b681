#!/bin/sh
# Whole-program figures of the start-up, on a release-type build, headless against the embedded
# server (so the splash's 2 s and the loading screen's 2 s waits pass on the virtual clock and cost
# no wall time):
#   1. a first start on a fresh data folder to the home screen: wall time, and the share of it spent
#      downloading and unpacking the two packages (from the program's own log of each install);
#      target: under 1 s of wall time;
#   2. a second start on the same folder (both packages current), and the floor: the same program
#      opening an empty scene for the same virtual time, measured in the same run;
#   3. start to first frame of the home screen (`--scene home --seconds 0.1`, the build's content,
#      a fresh data folder), against the same program opening an empty scene for 0.1 s, runs
#      alternated; target: under 0.2 s. One run's start-up trace (VEXBOLT_STARTUP_TRACE) shows
#      where the time goes, stage by stage;
#   4. the shared libraries the program loads before main (ldd) and the wall time of `--help`, which
#      loads them, parses the command line and exits.
# The unpacking itself against libzip and `unzip` on the same packages is bench/package_bench (Google
# Benchmark).
# Usage: bench/startup_run.sh BUILD_DIR [RUNS]   (RUNS defaults to 5; the median is reported)
set -eu

build=${1:?usage: startup_run.sh BUILD_DIR [RUNS]}
runs=${2:-5}
program="$build/desktop/vexbolt"
[ -x "$program" ] || { echo "startup_run: no program at $program" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The home screen is up after about 5 s of the game's clock (2 s splash, the fade, the sequence,
# the 2 s before the home screen, its fade).
seconds=6

# Runs the program once; prints its wall time in seconds and leaves its log in $work/$1.log.
wall() {
    name=$1
    shift
    start=$(date +%s.%N)
    "$program" --headless --seconds "$seconds" "$@" >"$work/$name.log" 2>&1 ||
        { echo "startup_run: $name failed:" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

: >"$work/first" ; : >"$work/second" ; : >"$work/floor" ; : >"$work/download" ; : >"$work/unpack"
: >"$work/home" ; : >"$work/empty"
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    data="$work/data$i"
    wall first --data-dir "$data" >>"$work/first"
    grep -q 'trackScreen {"screenName":"HomeLayer"}' "$data/host.log" ||
        { echo "startup_run: the first start did not reach the home screen" >&2; exit 1; }
    # Milliseconds downloading and unpacking, summed over both packages.
    sed -n 's/.* installed in .*download \([0-9.]*\) ms, unpack \([0-9.]*\) ms.*/\1 \2/p' "$work/first.log" |
        awk '{ d += $1; u += $2 } END { print d >> "'"$work/download"'"; print u >> "'"$work/unpack"'" }'
    wall second --data-dir "$data" >>"$work/second"
    wall floor --scene empty --data-dir "$work/floor$i" >>"$work/floor"
done

# Start to first frame: wall of the whole run, a tenth of a virtual second long.
seconds=0.1
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    wall home --scene home --data-dir "$work/home$i" >>"$work/home"
    wall empty --scene empty --data-dir "$work/empty$i" >>"$work/empty"
done
: >"$work/help"
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    start=$(date +%s.%N)
    "$program" --help >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >>"$work/help"
done
VEXBOLT_STARTUP_TRACE=1 "$program" --headless --seconds 0.1 --scene home --data-dir "$work/traced" \
    >"$work/trace.log" 2>&1 || { echo "startup_run: the traced run failed" >&2; exit 1; }

first=$(median <"$work/first")
second=$(median <"$work/second")
floor=$(median <"$work/floor")
download=$(median <"$work/download")
unpack=$(median <"$work/unpack")
printf 'cores: %s, runs: %s (medians)\n' "$(nproc)" "$runs"
printf 'first start to the home screen: wall %.3f s (target: under 1 s beyond the virtual 2 s + 2 s waits)\n' "$first"
printf '  downloading %.1f ms (%.1f %%), unpacking %.1f ms (%.1f %%)\n' \
    "$download" "$(echo "$download / 10 / $first" | bc -l)" "$unpack" "$(echo "$unpack / 10 / $first" | bc -l)"
printf 'second start (packages current): wall %.3f s, %.2f x the first\n' "$second" "$(echo "$second / $first" | bc -l)"
printf 'floor (same program, empty scene, same virtual time): wall %.3f s; first start = floor + %.3f s\n' \
    "$floor" "$(echo "$first - $floor" | bc -l)"
home=$(median <"$work/home")
empty=$(median <"$work/empty")
printf 'start to first frame of the home screen: wall %.3f s (target: under 0.2 s); empty scene %.3f s; ratio %.2f\n' \
    "$home" "$empty" "$(echo "$home / $empty" | bc -l)"
printf 'shared libraries loaded before main: %s (ldd); --help: wall %.1f ms\n' \
    "$(ldd "$program" | grep -c '=>\|ld-linux')" "$(echo "$(median <"$work/help") * 1000" | bc -l)"
echo '  one traced run of the home screen (ms from the process start):'
sed -n 's/.*startup: /    /p' "$work/trace.log"
