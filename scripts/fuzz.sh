#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the parsers of outside input with libFuzzer (clang, from Debian:
# clang and libclang-rt-14-dev): the store file, the CSV reader of
# imports and the whole import reader (KeePass 2 XML above all). Usage:
# scripts/fuzz.sh [SECONDS EACH]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
out=build/fuzz
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc)

mkdir -p "$out/store_file" "$out/csv_reader" "$out/import_reader"
cp -n fuzz/corpus/store_file/* "$out/store_file/" 2>/dev/null || true
cp -n fuzz/corpus/csv_reader/* "$out/csv_reader/" 2>/dev/null || true
cp -n fuzz/corpus/import_reader/* fuzz/corpus/csv_reader/* "$out/import_reader/" 2>/dev/null || true

# shellcheck disable=SC2046 # the flags pkg-config gives are several words
clang++ "${flags[@]}" $(pkg-config --cflags Qt6Core) src/about/store_file.cpp fuzz/store_file_fuzzer.cpp \
  $(pkg-config --libs Qt6Core) -o "$out/store_file_fuzzer"
clang++ "${flags[@]}" src/site_register/csv_reader.cpp fuzz/csv_reader_fuzzer.cpp -o "$out/csv_reader_fuzzer"
# The readers are instrumented; the rest of the register comes from the
# test build's libraries.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test --target karvel_site_register
# shellcheck disable=SC2046
clang++ "${flags[@]}" $(pkg-config --cflags Qt6Core sqlite3 libsodium expat) \
  src/site_register/{site_import,csv_reader,import_fields,keepass_xml_reader,xml_markup_guard}.cpp \
  fuzz/import_reader_fuzzer.cpp build/test/src/site_register/libkarvel_site_register.a \
  build/test/src/platform/libkarvel_platform.a \
  $(pkg-config --libs Qt6Core sqlite3 libsodium expat liboath libgcrypt zlib) -o "$out/import_reader_fuzzer"

"$out/store_file_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=5 "$out/store_file"
"$out/csv_reader_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=5 "$out/csv_reader"
"$out/import_reader_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=5 -rss_limit_mb=1024 "$out/import_reader"
