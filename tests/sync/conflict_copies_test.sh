#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One register kept by two Syncthing machines on this host, a KARVEL window
# open on each under an X server of the test's own: changes made on both
# while they cannot reach each other come together, whatever conflict copy
# Syncthing leaves, with nothing lost.
#   conflict_copies_test.sh KARVEL REGISTER_TOOL
set -euo pipefail
karvel=$1
tool=$2
here=$(dirname "$0")
# shellcheck source=tests/sync/syncthing_machines.sh
source "$here/syncthing_machines.sh"
work=$(mktemp -d)
pids=()
declare -A karvel_pid
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  machines_stop
  rm -rf "$work"
}
trap finish EXIT

# The register tool as machine M runs it (its own data folder: its own
# identity in the change stamps).
on() {
  local m=$1
  shift
  echo pw | XDG_DATA_HOME="$work/$m/data" "$tool" "$@"
}
file() { echo "$work/$1/sync/site.mdb"; }

machines_start "$work"
mkdir -p "$work/A/data" "$work/B/data"
on A create "$(file A)" 0 1 8192
declare -a ids
for i in $(seq 0 19); do ids[i]=$(on A add "$(file A)" "site=r$i" "Passe=p$i"); done
wait_for 60 cmp "$(file A)" "$(file B)"

# A KARVEL window on each machine, its master password typed as a user would.
# The server picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 grep -q '[0-9]' "$work/display"
display=:$(tr -d '[:space:]' <"$work/display")
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
window_manager_up() { DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 window_manager_up
for m in A B; do
  DISPLAY=$display XDG_DATA_HOME="$work/$m/data" QT_QPA_PLATFORM=xcb "$karvel" "$(file $m)" \
    >"$work/$m/karvel.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  karvel_pid[$m]=$pid
  if ! wait_for 20 env DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible --name .; then
    echo "KARVEL did not open on machine $m:" >&2
    cat "$work/$m/karvel.log" >&2
    DISPLAY=$display xdotool search --pid "$pid" --name . getwindowname %@ >&2 || true
    exit 1
  fi
  box=$(DISPLAY=$display xdotool search --pid "$pid" --onlyvisible --name . | head -1)
  DISPLAY=$display xdotool windowactivate --sync "$box"
  DISPLAY=$display xdotool type pw
  DISPLAY=$display xdotool key Return
done
sleep 2

# Apart: each machine pauses the other.
machines_api A POST "/rest/system/pause?device=${machine_id[B]}" >/dev/null
machines_api B POST "/rest/system/pause?device=${machine_id[A]}" >/dev/null
wait_for 20 machines_apart

for i in $(seq 1 50); do on A add "$(file A)" "site=A$i" >/dev/null; done
for i in 0 1 2 3 4; do on A edit "$(file A)" "${ids[i]}" Passe=changed-on-A; done
for i in $(seq 1 50); do on B add "$(file B)" "site=B$i" >/dev/null; done
for i in 5 6 7 8 9; do on B edit "$(file B)" "${ids[i]}" Passe=changed-on-B; done
for i in 12 13 14 15 16; do on B remove "$(file B)" "${ids[i]}"; done
for i in 10 11; do
  on A edit "$(file A)" "${ids[i]}" Passe=both-A
  on B edit "$(file B)" "${ids[i]}" Passe=both-B
done

# Together again.
resumed=$SECONDS
machines_api A POST "/rest/system/resume?device=${machine_id[B]}" >/dev/null
machines_api B POST "/rest/system/resume?device=${machine_id[A]}" >/dev/null

no_copies() { ! ls "$work"/A/sync "$work"/B/sync | grep -q conflict; }
converged() { no_copies && cmp "$(file A)" "$(file B)"; }
settled() { # the same file on both for two seconds, no copy left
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
fail=0
check() { # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "$1: expected $2, found $3" >&2
    fail=1
  fi
}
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

# A damaged conflict copy: left in place on both machines, said in each
# window, and the register unchanged.
boxes() { # how many boxes titled "Fusion" machine M's window shows
  DISPLAY=$display xdotool search --pid "${karvel_pid[$1]}" --onlyvisible --name '^Fusion$' 2>/dev/null | wc -l
}
declare -A boxes_before
for m in A B; do boxes_before[$m]=$(boxes $m); done
before=$(sha256sum <"$(file A)")
damaged=site.sync-conflict-20261213-101500-DAMAGED.mdb
cp "$(file A)" "$work/damaged"
printf '\x00\x00\x00\x00' | dd of="$work/damaged" bs=1 seek=200 conv=notrunc status=none
mv "$work/damaged" "$work/A/sync/$damaged"
said_in_both() { [ "$(boxes A)" -gt "${boxes_before[A]}" ] && [ "$(boxes B)" -gt "${boxes_before[B]}" ]; }
if ! wait_for 60 said_in_both; then
  echo "a damaged conflict copy was not said in both windows" >&2
  exit 1
fi
check "the damaged copy left on A" yes "$([ -f "$work/A/sync/$damaged" ] && echo yes || echo no)"
check "the damaged copy left on B" yes "$([ -f "$work/B/sync/$damaged" ] && echo yes || echo no)"
check "the register on A unchanged" "$before" "$(sha256sum <"$(file A)")"
check "the register on B unchanged" "$before" "$(sha256sum <"$(file B)")"
exit $fail
