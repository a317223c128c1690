#!/usr/bin/env bash
# Installs a build into a private folder (DESTDIR) and checks the result: exactly the expected
# files, the desktop entry and the AppStream metadata valid, the icons of their stated sizes, and
# one version in slot-sim, the metadata and the man pages.
#   check-install.sh BUILD_DIR EXPECTED_FILE_LIST VERSION
set -euo pipefail
build=$1 expected=$2 version=$3

stage=$(mktemp -d /tmp/slot_install_XXXXXX)
trap 'rm -rf "$stage"' EXIT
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

# The desktop entry names an icon that is installed and a program that is.
grep -qx "Icon=$app_id" "$root/share/applications/$app_id.desktop" || fail "desktop entry's Icon is not $app_id"
exec_prog=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/share/applications/$app_id.desktop")
[ -x "$root/bin/$exec_prog" ] || [ -x "$root/games/$exec_prog" ] || fail "desktop entry runs $exec_prog, which is not installed"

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
  zcat "$page" | head -1 | grep -q " $version\"" || fail "$page does not name version $version"
done
echo "install tree OK: $(wc -l <<<"$actual") files, version $version"
