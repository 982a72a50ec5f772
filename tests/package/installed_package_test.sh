#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package as a user meets it: installed with apt, every file where it
# belongs, KARVEL started from it under an X server and a window manager of
# the test's own reaching its window with a new register, and removed (purged)
# leaving nothing of its own behind but that register. Run as root.
#   installed_package_test.sh KARVEL_DEB
set -euo pipefail
deb=$(realpath "$1")
here=$(dirname "$0")
# shellcheck source=tests/sync/syncthing_machines.sh
source "$here/../sync/syncthing_machines.sh" # wait_for
# shellcheck source=tests/sync/karvel_windows.sh
source "$here/../sync/karvel_windows.sh"
work=$(mktemp -d)
trap 'windows_stop; rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L karvel)
for expected in /usr/bin/karvel /usr/bin/karvel-register-tool /usr/share/man/man1/karvel.1.gz \
  /usr/share/man/man1/karvel-register-tool.1.gz /usr/share/applications/karvel.desktop \
  /usr/share/metainfo/org.karvel.Karvel.metainfo.xml /usr/share/icons/hicolor/scalable/apps/karvel.svg \
  /usr/share/doc/karvel/copyright; do
  grep -qx "$expected" <<<"$files" || fail "the package does not install $expected"
done
echo pw | karvel-register-tool create "$work/tool.mdb" 3 1 8192 >/dev/null
[ "$(echo pw | karvel-register-tool list "$work/tool.mdb" | wc -l)" -eq 3 ] || fail "the register tool does not work"

# KARVEL as a new user starts it: a new master password, given twice, then
# its window on a new register.
windows_start "$work" /usr/bin/karvel
data=$work/user/data
mkdir -p "$data"
DISPLAY=$windows_display XDG_DATA_HOME=$data HOME=$work/user QT_QPA_PLATFORM=xcb karvel >"$work/karvel.log" 2>&1 &
karvel_pid[user]=$!
windows_pids+=($!)
wait_for 20 asks_password user || fail "KARVEL did not open its first box: $(cat "$work/karvel.log")"
box=$(password_boxes_of user | head -1)
on_display xdotool windowactivate --sync "$box"
on_display xdotool type 'Cheval-Agrafe-Correct-1897!'
on_display xdotool key Tab
on_display xdotool type 'Cheval-Agrafe-Correct-1897!'
on_display xdotool key Return
wait_for 20 has_main_window user || fail "KARVEL's window did not open: $(cat "$work/karvel.log")"
kill "${karvel_pid[user]}"
wait "${karvel_pid[user]}" 2>/dev/null || true
register=$(find "$data" -name site.mdb)
[ -n "$register" ] || fail "no register was written under $data"

apt-get purge -y -qq karvel >/dev/null
while read -r f; do
  [ "$f" = /. ] || [ ! -e "$f" ] || [ -d "$f" ] || fail "left behind by the removal: $f"
done <<<"$files"
[ ! -e /usr/share/doc/karvel ] || fail "left behind by the removal: /usr/share/doc/karvel"
[ -s "$register" ] || fail "the removal took the user's register"
echo "installed, started and removed; the register stays"
