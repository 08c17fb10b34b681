#!/bin/sh
# Whole-program figures of the play screen, on a release-type build:
#   1. a 10-minute autoplayed Normal game, headless and not drawn: wall time against the game clock,
#      the time in play and the time after the game ended (the game-over screen) reported apart
#      (target: play under 1/100 of its time);
#   2. peak memory of the same game drawn every frame, against the floor of the same program showing an
#      empty scene with the same renderer, measured in the same run (target: under the floor + 80 MB).
# Usage: bench/play_run.sh BUILD_DIR [SECONDS]   (SECONDS defaults to 600)
set -eu

build=${1:?usage: play_run.sh BUILD_DIR [SECONDS]}
seconds=${2:-600}
program="$build/desktop/vexbolt"
[ -x "$program" ] || { echo "play_run: no program at $program" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "play_run: /usr/bin/time is needed (Debian package 'time')" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the program under /usr/bin/time -v; prints "wall_seconds peak_kb".
measure() {
    name=$1
    shift
    mkdir -p "$work/$name"
    /usr/bin/time -v -o "$work/$name.time" "$program" --headless --data-dir "$work/$name" "$@" \
        >"$work/$name.log" 2>&1 || { echo "play_run: $name failed:" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
    awk -F': ' '
        /Elapsed \(wall clock\) time/ {
            n = split($2, p, ":"); wall = 0
            for (i = 1; i <= n; ++i) wall = wall * 60 + p[i]
        }
        /Maximum resident set size/ { peak = $2 }
        END { printf "%.3f %d\n", wall, peak }' "$work/$name.time"
}

game="--scene normal --seed 3 --autoplay --seconds $seconds"

set -- $(measure update $game --report "$work/update.json")
wall=$1
printf 'cores: %s\n' "$(nproc)"
printf 'autoplayed Normal game, %s s of the game clock, not drawn: wall %.2f s, ratio 1/%.0f\n' \
    "$seconds" "$wall" "$(echo "$seconds / $wall" | bc -l)"
# Play and the game-over screen after it, apart: the game-over screen's frames cost next to nothing
# and would flatter the figure of play.
played=$(sed -n 's/.*"playTime":\([0-9.eE+-]*\).*/\1/p' "$work/update.json")
# The program's own line at exit: "run: wall W s in play until T s, A s after the game ended".
set -- $(sed -n 's/.*run: wall \([0-9.]*\) s in play until \([0-9.]*\) s, \([0-9.]*\) s after.*/\1 \2 \3/p' \
    "$work/update.log")
wallPlaying=$1
ended=$2
wallAfter=$3
printf '  in play until %.1f s (%.1f s of play): wall %.2f s, ratio 1/%.0f (target: under 1/100)\n' \
    "$ended" "$played" "$wallPlaying" "$(echo "$ended / $wallPlaying" | bc -l)"
if [ "$(echo "$wallAfter > 0 && $ended < $seconds" | bc -l)" = 1 ]; then
    printf '  after the game ended (%.1f s of the game-over screen): wall %.2f s, ratio 1/%.0f\n' \
        "$(echo "$seconds - $ended" | bc -l)" "$wallAfter" "$(echo "($seconds - $ended) / $wallAfter" | bc -l)"
fi
printf '  report: %s...\n' "$(tr -d '\n' <"$work/update.json" | cut -c1-400)"

set -- $(measure floor --scene empty --render --seconds "$seconds")
floorKb=$2
set -- $(measure drawn $game --render --report "$work/drawn.json")
drawnWall=$1
drawnKb=$2
printf 'peak memory, drawn every frame: game %.1f MB, empty scene %.1f MB, over the floor %.1f MB (target: under 80 MB)\n' \
    "$(echo "$drawnKb / 1024" | bc -l)" "$(echo "$floorKb / 1024" | bc -l)" \
    "$(echo "($drawnKb - $floorKb) / 1024" | bc -l)"
printf '  drawn game wall %.2f s\n' "$drawnWall"
printf '  report: %s...\n' "$(tr -d '\n' <"$work/drawn.json" | cut -c1-400)"
