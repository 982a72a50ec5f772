#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when docs/architecture.md or CONTRIBUTING.md names, between
# backquotes, a path, a source file, a class, a function or a library that
# the tree no longer has: the map of the code must lead where it says.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=0
say_missing() {
  echo "$1: names \`$2\`, which $3" >&2
  missing=1
}

for doc in docs/architecture.md CONTRIBUTING.md; do
  # Code blocks hold commands, not names.
  # shellcheck disable=SC2016 # the backquotes are the text looked for
  names=$(sed '/^```/,/^```/d' "$doc" | grep -o '`[^`]*`' | tr -d '`' | sort -u)
  while IFS= read -r name; do
    case "$name" in
      */*)
        # A path (a trailing slash for a folder), alone or in a command.
        for path in $name; do
          case "$path" in */*) [ -e "$path" ] || say_missing "$doc" "$name" "is not in the tree" ;; esac
        done
        ;;
      *.cpp | *.h)
        [ -n "$(find src tests bench fuzz -name "$name" -print -quit)" ] ||
          say_missing "$doc" "$name" "is no source file"
        ;;
      karvel_* | karvel | karvel-*)
        grep -rqE "add_(library|executable)\(${name}([ )]|$)" --include=CMakeLists.txt src ||
          say_missing "$doc" "$name" "no CMakeLists.txt builds"
        ;;
      *)
        # An identifier, perhaps qualified or called: each of its parts is
        # a word of the sources, or a source file's stem.
        word=${name%()}
        if [[ "$word" =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$ ]]; then
          for part in ${word//::/ }; do
            if [ -z "$(find src -name "$part.cpp" -print -quit)" ] && ! grep -rqw -- "$part" src; then
              say_missing "$doc" "$name" "the sources do not hold"
              break
            fi
          done
        fi
        ;;
    esac
  done <<<"$names"
done
exit "$missing"
