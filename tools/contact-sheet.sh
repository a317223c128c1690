#!/usr/bin/env bash
# Contact sheet of the symbol art as the reels show it: every assets/{id}.png scaled to
# 98x98 with Lanczos 3 (as the game loads it), centred on a 110x110 reel cell in each
# theme's tile and border colours, plus the gold win highlight.
# Usage: tools/contact-sheet.sh [out.png] [zoom]   (default /tmp/contact-sheet.png, zoom 1)
# Needs rsvg-convert and vips (Debian librsvg2-bin, libvips-tools).
set -euo pipefail

cd "$(dirname "$0")/.."
OUT=${1:-/tmp/contact-sheet.png}
ZOOM=${2:-1}
for tool in rsvg-convert vips vipsheader; do
  command -v "$tool" >/dev/null || { echo "$tool missing (apt-get install librsvg2-bin libvips-tools)" >&2; exit 1; }
done

IDS=(BLACK_PADDLE RED_PADDLE TABLE NET SCOREBOARD BALL_3STAR BALL_2STAR BALL_1STAR
     BARRIER COIN RED_CARD WILD GOLD_BALL)
# name tile border border-width
ROWS=("LOW #050F0A #0E291B 2" "MED #0A1F16 #16432B 2" "HIGH #143D2A #2E7D52 2" "WIN #332204 #FFD700 4")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for id in "${IDS[@]}"; do
  src="assets/$id.png"
  [ -f "$src" ] || { echo "missing $src" >&2; continue; }
  w=$(vipsheader -f width "$src"); h=$(vipsheader -f height "$src")
  hs=$(awk -v w="$w" 'BEGIN { printf "%.10f", 98 / w }')
  vs=$(awk -v h="$h" 'BEGIN { printf "%.10f", 98 / h }')
  vips resize "$src" "$work/$id.png" "$hs" --vscale "$vs" --kernel lanczos3
done

CELL=110; LEFT=60; TOP=24; GAP=4
W=$((LEFT + ${#IDS[@]} * (CELL + GAP)))
H=$((TOP + ${#ROWS[@]} * (CELL + GAP)))
svg="$work/sheet.svg"
{
  echo "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='$W' height='$H'>"
  echo "<rect width='$W' height='$H' fill='#061A10'/>"
  for i in "${!IDS[@]}"; do
    x=$((LEFT + i * (CELL + GAP) + CELL / 2))
    echo "<text x='$x' y='16' font-family='DejaVu Sans' font-size='9' fill='#C8E6C9' text-anchor='middle'>${IDS[$i]}</text>"
  done
  for r in "${!ROWS[@]}"; do
    read -r name tile border bw <<<"${ROWS[$r]}"
    y=$((TOP + r * (CELL + GAP)))
    echo "<text x='6' y='$((y + CELL / 2 + 4))' font-family='DejaVu Sans' font-size='12' fill='#C8E6C9'>$name</text>"
    for i in "${!IDS[@]}"; do
      x=$((LEFT + i * (CELL + GAP)))
      echo "<rect x='$x' y='$y' width='$CELL' height='$CELL' fill='$tile'/>"
      [ -f "$work/${IDS[$i]}.png" ] &&
        echo "<image x='$((x + 6))' y='$((y + 6))' width='98' height='98' xlink:href='${IDS[$i]}.png'/>"
      echo "<rect x='$((x + 2))' y='$((y + 2))' width='$((CELL - 4))' height='$((CELL - 4))' fill='none' stroke='$border' stroke-width='$bw'/>"
    done
  done
  echo "</svg>"
} >"$svg"

rsvg-convert --format png --output "$work/sheet.png" "$svg"
if [ "$ZOOM" != 1 ]; then
  vips resize "$work/sheet.png" "$OUT" "$ZOOM" --kernel nearest
else
  cp "$work/sheet.png" "$OUT"
fi
echo "$OUT"
