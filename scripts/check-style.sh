#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file differs from the tree's .clang-format, or when
# clang-tidy, with the tree's .clang-tidy, finds anything in the program, its
# tests or its benchmarks. Needs the compile commands of build/test.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run -Werror
# The fuzz targets are built by scripts/fuzz.sh alone, with no compile commands.
find src tests bench -name '*.cpp' | sort | xargs -P "$(nproc)" -n 4 clang-tidy -p build/test --quiet 2>/dev/null
