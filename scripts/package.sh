#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds KARVEL's Debian package from this tree into build/package/ and checks
# it with lintian (no error, no warning). Installs what the build needs first,
# through the install script.
#
#   scripts/package.sh            source and binary packages, tests included
#   scripts/package.sh --nocheck  the same without running the tests
#   scripts/package.sh --source   the source package alone (what the test
#                                 command checks: a few seconds)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}

bash scripts/install-deps.sh
# The install script's list holds every build dependency: say so at once
# if debian/control asks for one it lacks.
[ "$mode" = --source ] || dpkg-checkbuilddeps

# The package is built from a copy of the files the tree keeps (whatever
# else the working folder holds, builds included, stays out of it).
version=$(dpkg-parsechangelog -S Version)
out=$PWD/build/package
rm -rf "$out"
mkdir -p "$out/karvel-$version"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$out/karvel-$version"

cd "$out"
if [ "$mode" = --source ]; then
  dpkg-source --build "karvel-$version" >/dev/null
  lintian --fail-on error,warning --display-info "karvel_$version.dsc"
  exit 0
fi
if [ "$mode" = --nocheck ]; then
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
fi
DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
export DEB_BUILD_OPTIONS
(cd "karvel-$version" && dpkg-buildpackage -us -uc)
lintian --fail-on error,warning --display-info "karvel_${version}_$(dpkg --print-architecture).changes"
echo "Paquet : $out/karvel_${version}_$(dpkg --print-architecture).deb"
