#!/usr/bin/env bash
# The HTML report in a real browser: slot-sim writes a small report; headless Chromium lays it out in
# a 1,200-px window, where the page must be no wider than the window and no table may need its
# scroll bar, and prints it to a PDF whose pages must all be A4 with every word inside the page's
# margins (a table too wide for the page would spill over them or be cut). With KEEP_SHOT=dir the
# screenshot, the PDF and its pages as PNGs are kept there.
#   render_report.sh SLOT_SIM_BINARY
set -euo pipefail
sim=${1:?slot-sim binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sim" --spins 3000 --seed 8 --mode classic,extreme --rtp 95 --buy 500 --no-tail --report "$work/par.html" >/dev/null 2>"$work/sim.err"
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "no chromium (tools/install-deps.sh installs it)" >&2; exit 1; }
for tool in pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || { echo "no $tool (poppler-utils; tools/install-deps.sh installs it)" >&2; exit 1; }
done
flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
timeout 120 "$browser" "${flags[@]}" --window-size=1200,2000 --screenshot="$work/par.png" "file://$work/par.html" >/dev/null 2>&1
timeout 120 "$browser" "${flags[@]}" --no-pdf-header-footer --print-to-pdf="$work/par.pdf" "file://$work/par.html" >/dev/null 2>&1
png=$(stat -c %s "$work/par.png" 2>/dev/null || echo 0)
pdf=$(stat -c %s "$work/par.pdf" 2>/dev/null || echo 0)
[ "$(head -c 8 "$work/par.png" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] || { echo "no PNG screenshot" >&2; exit 1; }
[ "$(head -c 5 "$work/par.pdf")" = "%PDF-" ] || { echo "no PDF" >&2; exit 1; }
# A blank page would compress to a few kilobytes; the report's tables and pictures do not.
[ "$png" -gt 100000 ] || { echo "screenshot of $png bytes: the page looks empty" >&2; exit 1; }

# The layout at 1,200 px, measured by the browser itself in a copy of the report with a probe script
# (the report has none): the page's width, the boxes that reach past the window outside a table's
# scroll box, and the scroll boxes whose table is wider than they are.
probe='<script>addEventListener("load", () => {
  const outside = [...document.querySelectorAll("body *")].filter(e => !e.closest("div.scroll") && e.getBoundingClientRect().right > innerWidth + 0.5);
  const scrolling = [...document.querySelectorAll("div.scroll")].filter(d => d.scrollWidth > d.clientWidth + 1);
  document.body.dataset.fit = `page ${document.documentElement.scrollWidth} window ${innerWidth} outside ${outside.length} scrolling ${scrolling.length}`;
});</script>'
html=$(<"$work/par.html")
printf '%s%s</body>%s\n' "${html%</body>*}" "$probe" "${html##*</body>}" >"$work/probe.html"
fit=$(timeout 120 "$browser" "${flags[@]}" --window-size=1200,900 --dump-dom "file://$work/probe.html" 2>/dev/null |
      grep -o 'data-fit="[^"]*"' | sed 's/data-fit="//; s/"$//' || true)
read -r _ page _ window _ outside _ scrolling <<<"$fit" || true
[ -n "${scrolling:-}" ] || { echo "the browser did not measure the report (got '$fit')" >&2; exit 1; }
[ "$page" -le "$window" ] || { echo "at 1,200 px the page is $page px wide in a window of $window" >&2; exit 1; }
[ "$outside" -eq 0 ] || { echo "at 1,200 px $outside boxes reach past the window" >&2; exit 1; }
[ "$scrolling" -eq 0 ] || { echo "at 1,200 px $scrolling tables need their scroll bar" >&2; exit 1; }

# The printed report: A4 pages (595 x 842 pt), every word within the page's 10 mm side margins
# (2 pt allowed for the glyphs' boxes), nothing shrunk, and the right-most columns of the widest
# tables all there (a clipped box drops its words).
pages=$(pdfinfo "$work/par.pdf" | awk '/^Pages:/ { print $2 }')
[ "$pages" -ge 5 ] || { echo "the printed report has $pages pages" >&2; exit 1; }
not_a4=$(pdfinfo -f 1 -l "$pages" "$work/par.pdf" | awk '/^Page +[0-9]+ size:/ && !/\(A4\)/' | wc -l)
[ "$not_a4" -eq 0 ] || { echo "$not_a4 printed pages are not A4" >&2; exit 1; }
spill=$(pdftotext -bbox "$work/par.pdf" - | awk -F'"' '
  /<page / { width = $2 + 0 }
  /<word / { if ($2 + 0 < 28.35 - 2 || $6 + 0 > width - 28.35 + 2) n++ }
  END { print n + 0 }')
[ "$spill" -eq 0 ] || { echo "$spill printed words lie outside the page's margins: a table is cut" >&2; exit 1; }
# Chrome shrinks a page that does not fit to the paper's width instead of cutting it: the title,
# 16-px type (12 pt, its words' boxes some 14 pt high), shows whether the report printed at 100 %.
title=$(pdftotext -bbox "$work/par.pdf" - | awk -F'"' '/<word .*>PAR<\/word>/ && !h { h = $8 - $4 } END { printf "%.1f", h }')
awk -v h="${title:-0}" 'BEGIN { exit !(h >= 13.0) }' || { echo "the report printed shrunk (title $title pt high)" >&2; exit 1; }
text=$(pdftotext -layout "$work/par.pdf" -)
for words in "plain wilds" "Spins +-1" "Bought bonus return" "Appendix: judging a run" "Free games added"; do
  grep -qF "$words" <<<"$text" || { echo "the printed report lacks '$words'" >&2; exit 1; }
done
if [ -n "${KEEP_SHOT:-}" ]; then
  cp "$work/par.png" "$work/par.pdf" "$KEEP_SHOT/"
  command -v pdftoppm >/dev/null && pdftoppm -r 60 -png "$work/par.pdf" "$KEEP_SHOT/par-page"
fi
echo "report rendered: PNG $png bytes, at 1,200 px $fit; PDF $pdf bytes, $pages A4 pages"
