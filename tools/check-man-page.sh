#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a man page against its program's --help: every option that --help names appears in the
# page's SYNOPSIS or OPTIONS and every option named there appears in --help, and the exit statuses
# of --help's "Exit status:" paragraph are exactly those of the page's EXIT STATUS section.
#   check-man-page.sh PROGRAM PAGE      (PAGE: the roff source, not compressed)
set -euo pipefail
program=$1 page=$2
fail() { echo "FAIL: $(basename "$page"): $*" >&2; exit 1; }

help=$("$program" --help) || fail "$program --help failed"
[ -n "$help" ] || fail "$program --help printed nothing"

# The page as plain text: comments dropped, escaped minus signs made plain, font changes and
# special characters taken out.
text=$(sed -e '/^\.\\"/d' -e 's/\\-/-/g' -e 's/\\f[BIRP]//g; s/\\f(..//g; s/\\(..//g; s/\\&//g; s/\\e/\\/g' "$page")
# The lines of the named sections, request lines included (.B, .TP, ...).
section() {
  awk -v want="$1" '/^\.SH/ { name = $0; sub(/^\.SH +/, "", name); gsub(/"/, "", name); inside = (name == want); next }
                    inside' <<<"$text"
}
# Options: a word that starts with one or two dashes and a letter, not glued to a word before it.
options_in() { grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' | LC_ALL=C sort -u; }
statuses_in() { grep -oE '\b[0-9]+\b' | LC_ALL=C sort -un; }

help_options=$(options_in <<<"$help" || true)
page_options=$( { section SYNOPSIS; section OPTIONS; } | options_in || true)
[ -n "$help_options" ] || fail "found no option in --help"
missing=$(LC_ALL=C comm -23 <(echo "$help_options") <(echo "$page_options"))
extra=$(LC_ALL=C comm -13 <(echo "$help_options") <(echo "$page_options"))
[ -z "$missing" ] || fail "options in --help but not in the page: $(echo $missing)"
[ -z "$extra" ] || fail "options in the page but not in --help: $(echo $extra)"

help_status=$(awk '/^Exit status:/ { on = 1 } on && /^[[:space:]]*$/ { exit } on' <<<"$help" | statuses_in || true)
page_status=$(section "EXIT STATUS" | grep -v '^\.SH' | statuses_in || true)
[ -n "$help_status" ] || fail "--help has no \"Exit status:\" paragraph"
[ -n "$page_status" ] || fail "the page has no EXIT STATUS section"
[ "$help_status" = "$page_status" ] ||
  fail "exit statuses differ: --help says $(echo $help_status), the page $(echo $page_status)"
echo "$(basename "$page") matches $(basename "$program") --help: options $(echo $help_options); exit status $(echo $help_status)"
