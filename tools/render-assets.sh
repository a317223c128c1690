#!/usr/bin/env bash
# Renders the symbol art: assets/src/{id}.svg -> assets/{id}.png, 256x256, transparent;
# and the desktop icon: assets/icon/{app id}.svg -> assets/icon/{size}.png for the hicolor sizes.
# The PNGs are committed so the game needs no SVG renderer at run time; run this after
# editing a source and commit both files.
set -euo pipefail

cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: run tools/install-deps.sh" >&2; exit 1; }

SIZE=256
IDS=(BLACK_PADDLE RED_PADDLE TABLE NET SCOREBOARD BALL_3STAR BALL_2STAR BALL_1STAR
     BARRIER COIN RED_CARD WILD GOLD_BALL)

status=0
for id in "${IDS[@]}"; do
  src="assets/src/$id.svg"
  if [ ! -f "$src" ]; then
    echo "missing source: $src" >&2
    status=1
    continue
  fi
  # Write to a temporary file first so a failed render never leaves a truncated PNG behind.
  tmp="assets/.$id.png.tmp"
  rsvg-convert --width "$SIZE" --height "$SIZE" --keep-aspect-ratio --format png \
               --output "$tmp" "$src"
  mv "$tmp" "assets/$id.png"
  echo "assets/$id.png"
done

ICON_SRC=assets/icon/io.github.quorvin.PingPongSlot.svg
for size in 16 24 32 48 64 128 256 512; do
  tmp="assets/icon/.$size.png.tmp"
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio --format png --output "$tmp" "$ICON_SRC"
  mv "$tmp" "assets/icon/$size.png"
  echo "assets/icon/$size.png"
done
exit "$status"
