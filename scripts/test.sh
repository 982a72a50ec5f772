#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything (warnings are errors) and runs
# the whole test suite: the register, backup and platform tests also under
# the sanitizers. Window tests run without a display, but one, which starts
# its own X server and window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVEL_WERROR=ON >/dev/null
cmake --build build/test
# The tree keeps its style and clang-tidy finds nothing.
bash scripts/check-style.sh
# The map of the code names nothing the tree no longer has.
bash scripts/check-docs.sh
# The Debian source package passes lintian (scripts/package.sh builds the
# binary package too, by hand: it takes as long again as this build).
bash scripts/package.sh --source
export QT_QPA_PLATFORM=offscreen

# The register, the backup archive and the platform layer once more, under
# AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVEL_SANITIZE=ON -DKARVEL_BENCH=OFF \
  -DKARVEL_WERROR=ON >/dev/null
cmake --build build/sanitize --target platform_tests site_register_tests backup_tests
for suite in platform site_register backup; do
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp" \
    ctest --test-dir "build/sanitize/tests/$suite" -E _NOT_BUILT --output-on-failure -j 2
done

# The whole suite.
ctest --test-dir build/test --output-on-failure -j 2
