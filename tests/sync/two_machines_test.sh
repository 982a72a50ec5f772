#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One register kept by two Syncthing machines on this host: what the
# register tool writes on one machine is read on the other.
#   two_machines_test.sh REGISTER_TOOL
set -euo pipefail
tool=$1
here=$(dirname "$0")
# shellcheck source=tests/sync/syncthing_machines.sh
source "$here/syncthing_machines.sh"
work=$(mktemp -d)
trap 'machines_stop; rm -rf "$work"' EXIT

machines_start "$work"
a=$work/A/sync/site.mdb
b=$work/B/sync/site.mdb

lists() { # FILE TEXT: the register FILE lists TEXT
  echo pw | "$tool" list --ids "$1" | grep -qF -- "$2"
}

echo pw | "$tool" create "$a" 0 1 8192
id=$(echo pw | "$tool" add "$a" "site=Arrivé de A" adresse=https://a.example Nom=anne Passe=secret)
started=$SECONDS
if ! wait_for 60 lists "$b" "$id"$'\t'"Arrivé de A"; then
  echo "the record added on A never reached B" >&2
  exit 1
fi
echo "a record added on A was on B after $((SECONDS - started)) s"
