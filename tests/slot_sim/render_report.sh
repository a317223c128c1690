#!/usr/bin/env bash
# The HTML report in a real browser: slot-sim writes a small report, headless Chromium renders it to
# a PNG and prints it to a PDF; both must come out whole. With KEEP_SHOT=dir the pictures are kept.
#   render_report.sh SLOT_SIM_BINARY
set -euo pipefail
sim=${1:?slot-sim binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sim" --spins 3000 --seed 8 --mode classic,extreme --rtp 95 --buy 500 --no-tail --report "$work/par.html" >/dev/null 2>"$work/sim.err"
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "no chromium (tools/install-deps.sh installs it)" >&2; exit 1; }
flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
timeout 120 "$browser" "${flags[@]}" --window-size=1400,2000 --screenshot="$work/par.png" "file://$work/par.html" >/dev/null 2>&1
timeout 120 "$browser" "${flags[@]}" --no-pdf-header-footer --print-to-pdf="$work/par.pdf" "file://$work/par.html" >/dev/null 2>&1
png=$(stat -c %s "$work/par.png" 2>/dev/null || echo 0)
pdf=$(stat -c %s "$work/par.pdf" 2>/dev/null || echo 0)
[ "$(head -c 8 "$work/par.png" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] || { echo "no PNG screenshot" >&2; exit 1; }
[ "$(head -c 5 "$work/par.pdf")" = "%PDF-" ] || { echo "no PDF" >&2; exit 1; }
# A blank page would compress to a few kilobytes; the report's tables and pictures do not.
[ "$png" -gt 100000 ] || { echo "screenshot of $png bytes: the page looks empty" >&2; exit 1; }
pages=$(grep -ac "/Type /Page\b" "$work/par.pdf" || true)
[ "$pages" -ge 2 ] || { echo "the printed report has $pages pages" >&2; exit 1; }
if [ -n "${KEEP_SHOT:-}" ]; then cp "$work/par.png" "$work/par.pdf" "$KEEP_SHOT/"; fi
echo "report rendered: PNG $png bytes, PDF $pdf bytes, $pages pages"
