#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the installed game's start from exec to the X MapNotify of its window, warm (symbol cache
# in place) and cold (cache deleted before the run), in turns with a bare Qt Widgets window of the
# same size, under a private Xvfb. Prints the load before and after, since the machine may be shared.
#   measure-startup.sh [BUILD_DIR [ROUNDS]]        (defaults: build, 15)
# BUILD_DIR gives the bare window and the probe (for the window's size); the game timed is
# BUILD_DIR installed into a temporary prefix, or the install under GAME_PREFIX when that is set
# (to time an older build the same way). With BASE_PREFIX, an older install is timed in the same
# rounds as well (warm_before, cold_before). MAPBENCH_SRC names mapbench.c (default
# /work/shared/measure/mapbench.c); needs gcc, libx11-dev, xvfb, x11-utils. DISPLAY_NUM picks the
# Xvfb display (default 97).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-15}
src=${MAPBENCH_SRC:-/work/shared/measure/mapbench.c}
display=":${DISPLAY_NUM:-97}"
[ -f "$src" ] || { echo "mapbench source not found: $src (set MAPBENCH_SRC)" >&2; exit 1; }

work=$(mktemp -d /tmp/slot_mapbench_XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -o "$work/mapbench" "$src" -lX11
# The game as a user has it: installed under a prefix, images beside the program, started in a
# folder of its own (the stats file and the history land there), its own cache folder.
if [ -n "${GAME_PREFIX:-}" ]; then
  ln -s "$(cd "$GAME_PREFIX" && pwd)" "$work/prefix"
else
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
fi
mkdir -p "$work/run" "$work/cache"
export XDG_CACHE_HOME="$work/cache"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The window's size, from the start-up probe; the yardstick is a bare window of that size.
size=$(cd "$work/run" && "$build/app/pingpong_slot_startup_probe" | sed -n 's/^size //p')
[ -n "$size" ] || { echo "the probe did not report its window size" >&2; exit 1; }
read -r width height <<<"$size"
game=$(ls "$work"/prefix/*/pingpong_slot | head -1)
# One start fills the caches (the symbols, the emoji's measurements); the symbol cache file is the
# one a cold run deletes.
first_start() {  # first_start GAME: prints the symbol cache file it wrote
  local before
  before=$(find "$XDG_CACHE_HOME" -name 'symbols-*.bin' | sort)
  "$work/mapbench" 1 /dev/null -- once "$1" >/dev/null 2>"$work/stderr.log" ||
    { tail "$work/stderr.log" >&2; exit 1; }
  comm -13 <(echo "$before") <(find "$XDG_CACHE_HOME" -name 'symbols-*.bin' | sort) | head -1
}
rm -rf "${XDG_CACHE_HOME:?}"/*
cache=$(first_start "$game")
[ -n "$cache" ] || { echo "the game wrote no symbol cache" >&2; exit 1; }

echo "window ${width}x${height}, $rounds rounds, game $game"
echo "load before: $(uptime)"
if [ -z "${BASE_PREFIX:-}" ]; then
  (cd "$work/run" && "$work/mapbench" "$rounds" "$cache" \
    -- bare "$build/tools/startup/bare_window" "$width" "$height" --stay \
    -- warm "$game" \
    -- cold cold "$game" 2>"$work/stderr.log") || { tail "$work/stderr.log" >&2; exit 1; }
else
  # Before and after in the same rounds: BASE_PREFIX is an older install. mapbench deletes one
  # cache file only, so here every entry starts through sh, and a cold one deletes its own file.
  base=$(ls "$BASE_PREFIX"/*/pingpong_slot | head -1)
  base_cache=$(first_start "$base")
  [ -n "$base_cache" ] || { echo "the older game wrote no symbol cache" >&2; exit 1; }
  echo "before: $base"
  (cd "$work/run" && "$work/mapbench" "$rounds" /dev/null \
    -- bare /bin/sh -c 'exec "$0" "$@"' "$build/tools/startup/bare_window" "$width" "$height" --stay \
    -- warm /bin/sh -c 'exec "$0"' "$game" \
    -- cold /bin/sh -c 'rm -f "$1"; exec "$0"' "$game" "$cache" \
    -- warm_before /bin/sh -c 'exec "$0"' "$base" \
    -- cold_before /bin/sh -c 'rm -f "$1"; exec "$0"' "$base" "$base_cache" \
    2>"$work/stderr.log") || { tail "$work/stderr.log" >&2; exit 1; }
fi
echo "load after: $(uptime)"
