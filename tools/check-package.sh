#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a Debian package of the game: its file list against the install list, its version, its
# run-time dependencies (shared libraries found by dpkg-shlibdeps, the fonts, no -dev package),
# and lintian's verdict.
#   check-package.sh BUILD_DIR   (the build folder cpack ran in)
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(cat "$build/dist/version.txt")
expected="$build/dist/installed-files.txt"
deb=$(ls "$build"/pingpong-slot_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package of version $version in $build"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pingpong-slot ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', want $version"
[ "$(field Section)" = games ] || fail "section is '$(field Section)'"
case "$(field Maintainer)" in *example.com* | "") fail "maintainer is a placeholder: '$(field Maintainer)'" ;; esac

# Files (not folders), under /usr, exactly the installed list.
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./usr/##' | LC_ALL=C sort)
want=$(LC_ALL=C sort "$expected")
if [ "$actual" != "$want" ]; then
  diff <(echo "$want") <(echo "$actual") >&2 || true
  fail "package files differ from $expected (< expected, > packaged)"
fi

depends=$(field Depends)
echo "Depends: $depends"
# The package names alone, one a line (versions and alternatives dropped).
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/^ *//; s/ *$//' | grep -v '^$')
for need in libqt6widgets6 libqt6gui6 libqt6core6 libvips42 libsdl2-2.0-0 libstdc++6 libc6 \
            fonts-open-sans fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-noto-color-emoji; do
  grep -qxF "$need" <<<"$names" || fail "Depends lacks $need"
done
if grep -q -- '-dev$' <<<"$names"; then fail "Depends names a -dev package"; fi

# lintian: no error and no warning (information tags are printed, not held against it).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --info "$deb" || fail "lintian"
else
  fail "lintian is not installed (tools/install-deps.sh installs it)"
fi
echo "package OK: $(basename "$deb"), $(wc -l <<<"$actual") files"
