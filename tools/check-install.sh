#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a private folder (DESTDIR) and checks the result: exactly the expected
# files, the desktop entry and the AppStream metadata valid, the icons of their stated sizes, and
# one version in slot-sim, the metadata and the man pages.
#   check-install.sh BUILD_DIR EXPECTED_FILE_LIST VERSION
set -euo pipefail
build=$1 expected=$2 version=$3

stage=$(mktemp -d /tmp/slot_install_XXXXXX)
other=
trap 'rm -rf "$stage" ${other:+"$other"}' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"

# The file list, relative to the prefix.
actual=$(cd "$root" && find . -type f -o -type l | sed 's#^\./##' | LC_ALL=C sort)
want=$(LC_ALL=C sort "$expected")
if [ "$actual" != "$want" ]; then
  diff <(echo "$want") <(echo "$actual") >&2 || true
  fail "installed files differ from $expected (< expected, > installed)"
fi

# Every installed file is readable by all, programs executable, nothing writable by others.
while IFS= read -r f; do
  mode=$(stat -c %a "$root/$f")
  case "$f" in
    bin/* | games/*) [ "$mode" = 755 ] || fail "$f has mode $mode, want 755" ;;
    *) [ "$mode" = 644 ] || fail "$f has mode $mode, want 644" ;;
  esac
done <<<"$actual"

app_id=$(basename "$(ls "$root"/share/applications/*.desktop)" .desktop)
desktop-file-validate "$root/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >&2 || true; fail "appstreamcli validate"; }

# The desktop entry names an icon that is installed, and the installed program by its absolute
# path (a launcher's PATH may lack the folder), for TryExec too; it announces its start.
entry="$root/share/applications/$app_id.desktop"
grep -qx "Icon=$app_id" "$entry" || fail "desktop entry's Icon is not $app_id"
exec_prog=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
case "$exec_prog" in /usr/bin/pingpong_slot | /usr/games/pingpong_slot) ;; *) fail "desktop entry runs '$exec_prog'" ;; esac
[ -x "$stage$exec_prog" ] || fail "desktop entry runs $exec_prog, which is not installed"
grep -qx "TryExec=$exec_prog" "$entry" || fail "desktop entry's TryExec is not $exec_prog"
grep -qx "StartupNotify=true" "$entry" || fail "desktop entry lacks StartupNotify=true"
# The path follows the prefix the install is made for, not the one the build was configured with.
other=$(mktemp -d /tmp/slot_install_XXXXXX)
DESTDIR="$other" cmake --install "$build" --prefix /opt/pps >/dev/null
other_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$other/opt/pps/share/applications/$app_id.desktop")
rm -rf "$other"; other=
case "$other_exec" in /opt/pps/*/pingpong_slot) ;; *) fail "installed under /opt/pps, the entry runs '$other_exec'" ;; esac

# A real licence, no placeholder left.
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$root/share/metainfo/$app_id.metainfo.xml" ||
  fail "metainfo's project_license is not GPL-3.0-or-later"
if grep -rlE "example\.com|All rights reserved|LicenseRef" "$root/share/doc" "$root/share/metainfo" >&2; then
  fail "a placeholder maintainer or licence is left in the files above"
fi

# Each PNG icon is a PNG of the size its folder names (width and height from the IHDR chunk).
for png in "$root"/share/icons/hicolor/*x*/apps/"$app_id".png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
done

# One version everywhere.
for sim in "$root"/bin/slot-sim "$root"/games/slot-sim; do [ -x "$sim" ] && break; done
got=$("$sim" --version)
[ "$got" = "slot-sim $version" ] || fail "slot-sim --version says '$got', want 'slot-sim $version'"
grep -q "<release version=\"$version\"" "$root/share/metainfo/$app_id.metainfo.xml" || fail "metainfo release is not $version"
for page in "$root"/share/man/man*/*.gz; do
  zcat "$page" | grep -m1 '^\.TH' | grep -q " $version\"" || fail "$page does not name version $version"
done
echo "install tree OK: $(wc -l <<<"$actual") files, version $version"
