#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One register kept by two Syncthing machines on this host, a KARVEL window
# open on each under an X server of the test's own: changes made on both
# while they cannot reach each other come together, whatever conflict file
# Syncthing leaves, with nothing lost; a conflict file under another master
# password waits for it, a damaged one is left alone.
#   conflict_files_test.sh KARVEL REGISTER_TOOL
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

machines_start "$work"
on A create "$(file A)" 0 1 8192
declare -a ids
for i in $(seq 0 19); do ids[i]=$(passe=p$i on A add "$(file A)" "site=r$i" Passe=-); done
machines_in_step

# A KARVEL window on each machine, its master password typed as a user would.
windows_start "$work" "$karvel"
window_open A pw
window_open B pw
sleep 2

# Apart: each machine pauses the other.
machines_pause

for i in $(seq 1 50); do on A add "$(file A)" "site=A$i" >/dev/null; done
for i in 0 1 2 3 4; do passe=changed-on-A on A edit "$(file A)" "${ids[i]}" Passe=-; done
for i in $(seq 1 50); do on B add "$(file B)" "site=B$i" >/dev/null; done
for i in 5 6 7 8 9; do passe=changed-on-B on B edit "$(file B)" "${ids[i]}" Passe=-; done
for i in 12 13 14 15 16; do on B remove "$(file B)" "${ids[i]}"; done
for i in 10 11; do
  passe=both-A on A edit "$(file A)" "${ids[i]}" Passe=-
  passe=both-B on B edit "$(file B)" "${ids[i]}" Passe=-
done

# Together again.
resumed=$SECONDS
machines_resume

no_copies() { ! ls "$work"/A/sync "$work"/B/sync | grep -q conflict; }
converged() { no_copies && cmp "$(file A)" "$(file B)"; }
settled() { # the same file on both for two seconds, no conflict file left
  converged && sleep 2 && converged
}
if ! wait_for 120 settled; then
  echo "the two machines did not converge" >&2
  ls -la "$work"/A/sync "$work"/B/sync >&2
  exit 1
fi
echo "converged $((SECONDS - resumed)) s after the machines met again"

on A export csv "$(file A)" "$work/result.csv"
count() { grep -c -- "$1" "$work/result.csv" || true; }
check "records" 117 "$(on A list "$(file A)" | wc -l)"
check "added on A" 50 "$(on A list "$(file A)" | grep -c '^A[0-9]')"
check "added on B" 50 "$(on A list "$(file A)" | grep -c '^B[0-9]')"
check "changed on A" 5 "$(count ',"changed-on-A",')"
check "changed on B" 5 "$(count ',"changed-on-B",')"
check "changed on both, A's version" 2 "$(count ',"both-A",')"
check "changed on both, B's version" 2 "$(count ',"both-B",')"
check "other versions marked" 2 "$(count 'Autre version de cet enregistrement')"
for i in 12 13 14 15 16; do check "r$i deleted" 0 "$(on A list "$(file A)" | grep -cx "r$i" || true)"; done
[ "$fail" = 0 ] || exit 1

# A conflict file under another master password: asked for in both
# windows, left in place on both while it is not given, asked for again when
# KARVEL starts again, merged once given.
before=$(sha256sum <"$(file A)")
echo autre | "$tool" create "$work/other.mdb" 0 1 8192
echo autre | "$tool" add "$work/other.mdb" "site=Sous un autre mot de passe" >/dev/null
other=site.sync-conflict-20261213-103000-OTHERPW.mdb
mv "$work/other.mdb" "$work/A/sync/$other"
asked_in_both() { asks_password A && asks_password B; }
if ! wait_for 60 asked_in_both; then
  echo "the password of a conflict file under another master password was not asked in both windows" >&2
  exit 1
fi
for m in A B; do box_cancel "$(password_boxes_of $m | head -1)"; done
sleep $((2 + 2)) # the folder's quiet moment, twice
check "not asked twice in one run on A" "" "$(password_boxes_of A)"
check "not asked twice in one run on B" "" "$(password_boxes_of B)"
for m in A B; do
  check "the conflict file left on $m while its password is not given" yes \
    "$([ -f "$work/$m/sync/$other" ] && echo yes || echo no)"
  check "the register on $m unchanged" "$before" "$(sha256sum <"$(file $m)")"
done
window_close A
window_open A pw
if ! wait_for 20 asks_password A; then
  echo "the conflict file's password was not asked again when KARVEL started again" >&2
  exit 1
fi
box_answer "$(password_boxes_of A | head -1)" autre
gone() { [ ! -f "$work/A/sync/$other" ] && [ ! -f "$work/B/sync/$other" ] && cmp "$(file A)" "$(file B)"; }
if ! wait_for 60 gone; then
  echo "the conflict file under another master password was not merged and removed on both machines" >&2
  ls -la "$work"/A/sync "$work"/B/sync >&2
  exit 1
fi
for m in A B; do
  check "its record on $m" 1 "$(on $m list "$(file $m)" | grep -cx "Sous un autre mot de passe")"
  check "the records on $m" 118 "$(on $m list "$(file $m)" | wc -l)"
done
[ "$fail" = 0 ] || exit 1

# A damaged conflict file: left in place on both machines, said in each
# window, and the register unchanged.
boxes() { boxes_titled "$1" Fusion; }
declare -A boxes_before
for m in A B; do boxes_before[$m]=$(boxes $m); done
before=$(sha256sum <"$(file A)")
damaged=site.sync-conflict-20261213-101500-DAMAGED.mdb
cp "$(file A)" "$work/damaged"
printf '\x00\x00\x00\x00' | dd of="$work/damaged" bs=1 seek=200 conv=notrunc status=none
mv "$work/damaged" "$work/A/sync/$damaged"
said_in_both() { [ "$(boxes A)" -gt "${boxes_before[A]}" ] && [ "$(boxes B)" -gt "${boxes_before[B]}" ]; }
if ! wait_for 60 said_in_both; then
  echo "a damaged conflict file was not said in both windows" >&2
  exit 1
fi
check "the damaged conflict file left on A" yes "$([ -f "$work/A/sync/$damaged" ] && echo yes || echo no)"
check "the damaged conflict file left on B" yes "$([ -f "$work/B/sync/$damaged" ] && echo yes || echo no)"
check "the register on A unchanged" "$before" "$(sha256sum <"$(file A)")"
check "the register on B unchanged" "$before" "$(sha256sum <"$(file B)")"
exit $fail
