#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One register kept by two Syncthing machines on this host: what the
# register tool writes on one machine is read on the other, and a KARVEL
# window open there shows it without being started again.
#   two_machines_test.sh KARVEL REGISTER_TOOL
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
a=$work/A/sync/site.mdb
b=$work/B/sync/site.mdb

lists() { # FILE TEXT: the register FILE lists TEXT
  on B list --ids "$1" | grep -qF -- "$2"
}

on A create "$a" 0 1 8192
on A add "$a" "site=Premier" Nom=premier >/dev/null
machines_in_step

# A window open on B, on the register's one record.
windows_start "$work" "$karvel"
window_open B pw
shown=$(window_copies B ctrl+b)
if [ "$shown" != premier ]; then
  echo "the window on B should show the first record's user name, it copies '$shown'" >&2
  exit 1
fi

id=$(passe=secret on A add "$a" "site=Arrivé de A" adresse=https://a.example Nom=anne Passe=-)
started=$SECONDS
if ! wait_for 60 lists "$b" "$id"$'\t'"Arrivé de A"; then
  echo "the record added on A never reached B" >&2
  exit 1
fi
echo "a record added on A was on B after $((SECONDS - started)) s"

# The last record, reached through the navigation bar's last button
# (Alt+End), shows what came from A.
shows_it() { [ "$(window_copies B alt+End ctrl+b)" = anne ]; }
if ! wait_for 20 shows_it; then
  echo "the window open on B does not show the record added on A" >&2
  echo "its last record's user name: $(window_copies B ctrl+b)" >&2
  exit 1
fi
echo "the window open on B showed it after $((SECONDS - started)) s"
