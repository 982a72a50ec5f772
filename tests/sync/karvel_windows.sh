# SPDX-License-Identifier: GPL-3.0-or-later
# KARVEL windows on the machines of syncthing_machines.sh, under an X server
# and a window manager of the test's own, driven from outside as a user
# would: keys typed, what a window copies read back from the X clipboard.
# Every process started is ended by its PID.
#
#   windows_start WORK KARVEL   the X server and the window manager
#   window_open M PASSWORD      KARVEL on machine M's register, unlocked
#   window_close M
#   password_boxes_of M         the master-password boxes M's window shows
#   box_answer BOX PASSWORD, box_cancel BOX
#   window_copies M KEYS...     what machine M's window copies on KEYS
#   boxes_titled M TITLE        how many boxes titled TITLE M's window shows
#   windows_stop

windows_pids=()
declare -A karvel_pid main_window

windows_stop() {
  for pid in "${windows_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${windows_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

on_display() { DISPLAY=$windows_display "$@"; }

windows_start() {
  windows_work=$1
  windows_karvel=$2
  # The server picks a free display and writes its number once it is ready;
  # two servers started at the same moment can pick the same one, so the
  # tests that run side by side choose theirs one at a time.
  local choosing
  exec {choosing}>>/tmp/karvel-x-servers.lock
  flock "$choosing"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$windows_work/display" {choosing}>&- \
    >"$windows_work/xvfb.log" 2>&1 &
  windows_pids+=($!)
  # Generous: on a fresh machine under a full test run, a server and its
  # window manager took over ten seconds to come up.
  if ! wait_for 60 grep -q '[0-9]' "$windows_work/display"; then
    show_log "Xvfb, which gave no display" "$windows_work/xvfb.log"
    return 1
  fi
  exec {choosing}>&-
  windows_display=:$(tr -d '[:space:]' <"$windows_work/display")
  on_display openbox >"$windows_work/openbox.log" 2>&1 &
  windows_pids+=($!)
  if ! wait_for 60 window_manager_up; then
    show_log "openbox on $windows_display, which did not come up" "$windows_work/openbox.log"
    return 1
  fi
}

window_manager_up() { on_display xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# The windows machine M's KARVEL shows, titled as the regular expression
# TITLE says; of them, its boxes and its main window, told apart by the type
# Qt gives each. Its master-password boxes are titled as the program.
windows_of() { on_display xdotool search --all --pid "${karvel_pid[$1]}" --onlyvisible --name "${2:-.}" 2>/dev/null; }
windows_typed() { # M TYPE [TITLE]: TYPE is the first, most precise, of the window's types
  local w
  for w in $(windows_of "$1" "${3:-.}"); do
    if on_display xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "= _NET_WM_WINDOW_TYPE_$2\b"; then
      echo "$w"
    fi
  done
}
password_boxes_of() { windows_typed "$1" DIALOG '^KARVEL$'; }
main_window_of() { windows_typed "$1" UTILITY; } # it stays over other windows on demand
asks_password() { [ -n "$(password_boxes_of "$1")" ]; }
has_main_window() { [ -n "$(main_window_of "$1")" ]; }

# KARVEL started on machine M's register (its own data folder: its own
# identity in the change stamps), its master password typed into the box it
# opens with.
window_open() {
  local m=$1 password=$2 box
  mkdir -p "$windows_work/$m/data"
  DISPLAY=$windows_display XDG_DATA_HOME="$windows_work/$m/data" QT_QPA_PLATFORM=xcb \
    "$windows_karvel" "$windows_work/$m/sync/site.mdb" >"$windows_work/$m/karvel.log" 2>&1 &
  karvel_pid[$m]=$!
  windows_pids+=($!)
  if ! wait_for 20 asks_password "$m"; then
    echo "KARVEL did not ask for its master password on machine $m:" >&2
    cat "$windows_work/$m/karvel.log" >&2
    return 1
  fi
  box=$(password_boxes_of "$m" | head -1)
  box_answer "$box" "$password"
  if ! wait_for 20 has_main_window "$m"; then
    echo "KARVEL's window did not open on machine $m:" >&2
    cat "$windows_work/$m/karvel.log" >&2
    return 1
  fi
  main_window[$m]=$(main_window_of "$m")
}

# A password typed into a box, then Return.
box_answer() {
  local box=$1 password=$2
  on_display xdotool windowactivate --sync "$box"
  on_display xdotool type "$password"
  on_display xdotool key Return
}

# The box closed with Escape (Annuler).
box_cancel() {
  on_display xdotool windowactivate --sync "$1"
  on_display xdotool key Escape
}

window_close() {
  local m=$1
  kill "${karvel_pid[$m]}"
  wait "${karvel_pid[$m]}" 2>/dev/null || true
}

window_copies() {
  local m=$1
  shift
  # Something else on the clipboard first, so that a copy that did not
  # happen does not read as the last one.
  local holder
  DISPLAY=$windows_display xclip -quiet -selection clipboard <<<'nothing copied' >/dev/null 2>&1 &
  holder=$!
  sleep 0.3
  on_display xdotool windowactivate --sync "${main_window[$m]}"
  on_display xdotool key --clearmodifiers "$@"
  sleep 0.3
  on_display xclip -o -selection clipboard 2>/dev/null || true
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}

boxes_titled() { windows_typed "$1" DIALOG "^$2\$" | wc -l; }
