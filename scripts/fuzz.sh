#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the registry store parser with libFuzzer (clang, from Debian:
# clang and libclang-rt-14-dev). Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
out=build/fuzz
mkdir -p "$out/corpus"
cp -n fuzz/corpus/registry_store/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
  src/platform/registry_store.cpp fuzz/registry_store_fuzzer.cpp -o "$out/registry_store_fuzzer"
"$out/registry_store_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=5 "$out/corpus"
