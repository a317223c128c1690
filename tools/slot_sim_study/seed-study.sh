#!/usr/bin/env bash
# Seed study of slot-sim's judging: for each mode at target RTP 95 and 99, many seeded runs of
# 50,000 and of 1,000,000 base spins, their raw sums written to OUT/<mode>-<spins>.csv, from which
# the share of correct runs that each judgement fails follows (the judging rules of spin_tally.h
# applied to each line).
# Heavy: run it on a Release build, in the background, under nice (this script nices itself).
#   tools/slot_sim_study/seed-study.sh build-release OUT [SEEDS]
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
seeds=${3:-1000}
mkdir -p "$out"
renice -n 10 $$ >/dev/null
for mode in classic volatile extreme; do
  for spins in 50000 1000000; do
    # Different seeds for the two lengths: a shorter run of the same seed is the longer one's start.
    first=$(( spins == 50000 ? 100001 : 1 ))
    "$build/tools/slot-sim-study" run --spins "$spins" --seeds "$first-$((first + seeds - 1))" \
      --mode "$mode" --rtp 95,99 --threads 1 > "$out/$mode-$spins.csv" 2>> "$out/progress.log"
  done
done
# How the judging of spin_tally.h (with the built-in reference laws) fares on them.
"$build/tools/slot-sim-study" judge "$out"/*.csv > "$out/judged.txt"
echo "study done" >> "$out/progress.log"
