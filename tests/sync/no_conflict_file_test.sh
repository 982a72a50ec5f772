#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One register kept by two Syncthing machines whose folder keeps no conflict
# file: when both changed the register apart, Syncthing keeps one file and
# drops the other. Each machine's KARVEL merges back what it wrote and the
# file kept lacks, so both end with every change: records changed on both in
# different fields as one record, a field changed on both to two values as
# two, nothing lost.
#   no_conflict_file_test.sh KARVEL REGISTER_TOOL
set -euo pipefail
karvel=$1
tool=$2
here=$(dirname "$0")
# shellcheck source=tests/sync/syncthing_machines.sh
source "$here/syncthing_machines.sh"
# shellcheck source=tests/sync/karvel_windows.sh
source "$here/karvel_windows.sh"
work=$(mktemp -d)
trap 'windows_stop; machines_stop; rm -rf "$work"' EXIT

machines_max_conflicts=0
machines_start "$work"
on A create "$(file A)" 0 1 8192
declare -a ids
for i in $(seq 0 9); do ids[i]=$(passe=p$i on A add "$(file A)" "site=r$i" "notes=n$i" Passe=-); done
machines_in_step

windows_start "$work" "$karvel"
window_open A pw
window_open B pw
sleep 2

machines_pause

for i in 1 2 3 4 5; do on A add "$(file A)" "site=A$i" >/dev/null; done
for i in 0 1 2; do on A edit "$(file A)" "${ids[i]}" "notes=notes of A"; done
for i in 1 2 3 4 5; do on B add "$(file B)" "site=B$i" >/dev/null; done
for i in 0 1 2; do passe=passe-of-B on B edit "$(file B)" "${ids[i]}" Passe=-; done
on B remove "$(file B)" "${ids[5]}"
passe=both-A on A edit "$(file A)" "${ids[3]}" Passe=-
passe=both-B on B edit "$(file B)" "${ids[3]}" Passe=-

resumed=$SECONDS
machines_resume

records_of() { on "$1" list "$(file "$1")" | sort; }
no_copies() { ! ls "$work"/A/sync "$work"/B/sync | grep -q conflict; }
# Syncthing keeps no conflict file; both hold the same file, with what each
# machine added, for two seconds.
complete() { [ "$(on A list "$(file A)" | grep -c '^[AB][0-9]')" = 10 ]; }
converged() { no_copies && cmp "$(file A)" "$(file B)" && complete; }
settled() { converged && sleep 2 && converged; }
if ! wait_for 120 settled; then
  echo "the two machines did not end with every change; A holds:" >&2
  records_of A >&2
  echo "B holds:" >&2
  records_of B >&2
  ls -la "$work"/A/sync "$work"/B/sync >&2
  show_machines
  exit 1
fi
echo "both machines held every change $((SECONDS - resumed)) s after they met again"

on A export csv "$(file A)" "$work/result.csv"
count() { grep -c -- "$1" "$work/result.csv" || true; }
check "records" 20 "$(on A list "$(file A)" | wc -l)"
check "r0..r2, one record each" 3 "$(on A list "$(file A)" | grep -cx 'r[012]')"
check "r0..r2 with A's notes and B's password" 3 "$(count '"passe-of-B".*"notes of A"')"
check "r3, changed on both: A's password" 1 "$(count ',"both-A",')"
check "r3, changed on both: B's password" 1 "$(count ',"both-B",')"
check "r5 deleted" 0 "$(on A list "$(file A)" | grep -cx r5 || true)"
check "no conflict file left" 0 "$(find "$work"/A/sync "$work"/B/sync -name '*conflict*' | wc -l)"
exit $fail
