#!/bin/sh
# How far autoplayed Normal games get in both difficulty settings: seeds 1-5 at 30, 40, 60 and 80
# words a minute, each typist reading every new word for 0.5 s and slipping once in 20 keys, on a
# fresh profile (no history: the adaptive tuning learns the speed during the game). For each
# setting and speed: the level reached, the play time when the first life was lost and the game's
# length, per seed, the level in play when the first life was lost, and how many seeds reached
# level 10.
# Target for Adaptive: every speed reaches level 10 in at least 4 of 5 seeds, and no game plays more
# than 15 minutes without losing a life.
# Usage: bench/difficulty_run.sh BUILD_DIR [MAX_SECONDS]   (MAX_SECONDS of play, default 1800)
set -eu

build=${1:?usage: difficulty_run.sh BUILD_DIR [MAX_SECONDS]}
seconds=${2:-1800}
program="$build/desktop/vexbolt"
[ -x "$program" ] || { echo "difficulty_run: no program at $program" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for difficulty in standard adaptive; do
    for wpm in 30 40 60 80; do
        for seed in 1 2 3 4 5; do
            name="$difficulty-$wpm-$seed"
            mkdir -p "$work/$name"
            "$program" --headless --no-server --scene normal --seed "$seed" --difficulty "$difficulty" \
                --autoplay="$((wpm * 5)),read=0.5,slip=20" --seconds "$seconds" --data-dir "$work/$name" \
                --report "$work/$name.json" >"$work/$name.log" 2>&1 ||
                { echo "difficulty_run: $name failed:" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
        done
    done
done

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
print("%-9s %4s  %-16s %-22s %-22s %-24s %s" % ("setting", "wpm", "levels", "first life lost (s)",
                                               "at level", "length (s)", "level>=10"))
for difficulty in ("standard", "adaptive"):
    for wpm in (30, 40, 60, 80):
        levels, first, at, length = [], [], [], []
        for seed in range(1, 6):
            r = json.load(open(os.path.join(work, "%s-%d-%d.json" % (difficulty, wpm, seed))))
            levels.append(r["level"])
            lost = r["firstLifeLostAt"]
            first.append("-" if lost < 0 else "%.0f" % lost)
            at.append("-" if lost < 0 else str(r["firstLifeLostLevel"]))
            length.append(("%.0f" % r["playTime"]) + ("" if r["ended"] else "+"))
        reached = sum(1 for l in levels if l >= 10)
        print("%-9s %4d  %-16s %-22s %-22s %-24s %d/5" % (difficulty, wpm, " ".join(map(str, levels)),
                                                          " ".join(first), " ".join(at), " ".join(length), reached))
print("'-': no life lost; '+': still playing when the run stopped")
PY
