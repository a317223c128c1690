#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man page check on small made-up programs and pages: it passes a page that matches --help and
# names each kind of mismatch.
#   check-man-page-cases.sh CHECKER
set -euo pipefail
checker=$1
dir=$(mktemp -d /tmp/slot_man_check_XXXXXX)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/prog" <<'HELP'
#!/bin/sh
cat <<'TEXT'
Usage: prog [--fast] [--out FILE]
  --fast       go fast
  --out FILE   write to FILE
  -h, --help   show this help and exit

Exit status: 0 done, 2 bad argument
(nothing is run).
TEXT
HELP
chmod +x "$dir/prog"

page() {  # page OPTIONS_BODY EXIT_BODY
  printf '.TH PROG 1\n.SH NAME\nprog \\- does things\n.SH SYNOPSIS\n.B prog\n.RB [ \\-\\-fast ]\n'
  printf '.SH DESCRIPTION\nKeeps \\fIfile\\-wal\\fR beside it and reads\n.B \\-\\-stdin\nnever.\n'
  printf '.SH OPTIONS\n%b\n.SH "EXIT STATUS"\n%b\n.SH SEE ALSO\n.BR other (1)\n' "$1" "$2"
}
all_options='.TP\n.BI \\-\\-out " FILE"\nWrite.\n.TP\n.BR \\-h ", " \\-\\-help\nHelp.'
statuses='.TP\n.B 0\nDone.\n.TP\n.B 2\nBad argument.'

status=0
expect() {  # expect NAME pass|"text of the failure" OPTIONS_BODY EXIT_BODY
  local name=$1 want=$2
  page "$3" "$4" >"$dir/page.1"
  local out rc=0
  out=$("$checker" "$dir/prog" "$dir/page.1" 2>&1) || rc=$?
  if [ "$want" = pass ]; then
    [ $rc -eq 0 ] || { echo "FAIL: $name: refused: $out" >&2; status=1; }
  else
    [ $rc -ne 0 ] && grep -qF -- "$want" <<<"$out" || { echo "FAIL: $name: wanted '$want', got ($rc) $out" >&2; status=1; }
  fi
}
expect "matching page (a -wal file and an option in the description do not count)" pass "$all_options" "$statuses"
expect "an option of --help missing" "options in --help but not in the page: --out" \
  '.TP\n.BR \\-h ", " \\-\\-help\nHelp.' "$statuses"
expect "an option the program does not have" "options in the page but not in --help: --slow" \
  "$all_options"'\n.TP\n.B \\-\\-slow\nSlow.' "$statuses"
expect "an exit status --help does not give" "exit statuses differ: --help says 0 2, the page 0 1 2" \
  "$all_options" "$statuses"'\n.TP\n.B 1\nFailure.'
expect "no exit status section" "the page has no EXIT STATUS section" "$all_options" ""
[ $status -eq 0 ] && echo "man page check: all cases behave"
exit $status
