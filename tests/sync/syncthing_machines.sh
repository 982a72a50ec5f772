# SPDX-License-Identifier: GPL-3.0-or-later
# Two Syncthing machines on this host, sourced by the tests that keep one
# register on both: each with its own home, listening on 127.0.0.1 only, no
# discovery, relays, NAT traversal nor local announcements, paired through
# their configuration and sharing the folder "karvel". Every process started
# is ended by its PID when the test ends.
#
#   machines_start WORK      WORK/A/sync and WORK/B/sync, kept in step;
#                            machines_max_conflicts, set before, is the
#                            conflict files the folder keeps (10 unless set)
#   machines_api M METHOD PATH  machine M's REST API
#   wait_for SECONDS CMD...  runs CMD until it succeeds, at most SECONDS
#   machines_in_step         waits until both hold the same register
#   machines_pause, machines_resume  the two machines apart, then together
#   on M ARGS...             the register tool ($tool) as machine M runs it
#   file M                   machine M's register
#   check WHAT EXPECTED ACTUAL  says a difference, and sets fail=1
#
# Sourced, it also makes every command that fails name itself, its line
# and its status on standard error.

machines_pids=()
machines_stop() {
  for pid in "${machines_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${machines_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# A port nothing listens on, none of TAKEN (a list of ports).
free_port() {
  local taken=${1-} port
  while :; do
    port=$((20000 + RANDOM % 40000))
    case " $taken " in *" $port "*) continue ;; esac
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

# On a timeout it says what it waited for and what the command said last.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds)) said
  until said=$("$@" 2>&1); do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "waited ${seconds} s for: $*; it said last: ${said:-nothing}" >&2
      return 1
    fi
    sleep 0.2
  done
}

# Any command that stops the test says so: which one, where, and how it
# ended (a test under set -e would otherwise stop in silence). Failures
# inside a command substitution are the substitution's to report.
set -E
trap 'status=$?
if [ "$BASH_SUBSHELL" -eq 0 ]; then
  echo "${BASH_SOURCE[0]##*/}:${LINENO}: \"${BASH_COMMAND}\" ended with status ${status}${FUNCNAME[0]:+, in ${FUNCNAME[0]}}" >&2
fi' ERR

# The register tool as machine M runs it: its own data folder (its own
# identity in the change stamps, its own state of the register); $passe is
# the password that Passe=- reads.
on() {
  local m=$1
  shift
  mkdir -p "$machines_work/$m/data"
  printf 'pw\n%s\n' "${passe-}" | XDG_DATA_HOME="$machines_work/$m/data" "$tool" "$@"
}
file() { echo "$machines_work/$1/sync/site.mdb"; }

fail=0
check() { # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "$1: expected $2, found $3" >&2
    fail=1
  fi
}

declare -A machine_id machine_port machine_gui
machines_key=karvel-test-key

machines_start() {
  local work=$1 m attempt
  machines_work=$work
  for m in A B; do
    mkdir -p "$work/$m/sync/.stfolder"
    # What README tells users to keep out of the synchronised folder.
    printf '%s\n' '*.karvel-temp.*' '*.mdb.lock' >"$work/$m/sync/.stignore"
    syncthing generate --home="$work/$m/home" --no-default-folder --skip-port-probing >"$work/$m/generate.log" 2>&1
    machine_id[$m]=$(sed -n 's/.*Device ID: \([A-Z0-9-]*\).*/\1/p' "$work/$m/generate.log")
  done
  # A port found free can be taken before Syncthing binds it (by another
  # test's machines, started at the same moment): a machine that ends at
  # once is started again, on other ports.
  for attempt in 1 2 3; do
    machines_serve "$work"
    wait_for 30 machines_serving_or_ended || true
    if machines_alive && machines_serving_or_ended; then
      break
    fi
    for m in A B; do show_log "machine $m, not serving (attempt $attempt)" "$work/$m/serve.log"; done
    machines_stop
    machines_pids=()
    [ "$attempt" -lt 3 ] || return 1
  done
  if ! wait_for 60 machines_connected; then
    for m in A B; do
      show_log "machine $m, not connected to the other" "$work/$m/syncthing.log"
      show_log "what machine $m said as it started" "$work/$m/serve.log"
    done
    return 1
  fi
}

# Both machines, each on ports of its own that nothing listened on.
machines_serve() {
  local work=$1 m taken=""
  for m in A B; do
    machine_port[$m]=$(free_port "$taken")
    taken+=" ${machine_port[$m]}"
    machine_gui[$m]=$(free_port "$taken")
    taken+=" ${machine_gui[$m]}"
  done
  for m in A B; do
    # Version 36 is the configuration of Debian 12's Syncthing.
    cat >"$work/$m/home/config.xml" <<XML
<configuration version="36">
    <folder id="karvel" label="karvel" path="$work/$m/sync" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1">
        <device id="${machine_id[A]}"></device>
        <device id="${machine_id[B]}"></device>
        <maxConflicts>${machines_max_conflicts:-10}</maxConflicts>
    </folder>
    <device id="${machine_id[A]}" name="A"><address>tcp://127.0.0.1:${machine_port[A]}</address></device>
    <device id="${machine_id[B]}" name="B"><address>tcp://127.0.0.1:${machine_port[B]}</address></device>
    <gui enabled="true" tls="false"><address>127.0.0.1:${machine_gui[$m]}</address><apikey>$machines_key</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${machine_port[$m]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <crashReportingEnabled>false</crashReportingEnabled>
    </options>
</configuration>
XML
    # What it says before its log is open (a port it cannot bind) is kept.
    syncthing serve --home="$work/$m/home" --no-browser --no-restart --logfile="$work/$m/syncthing.log" \
      >"$work/$m/serve.log" 2>&1 &
    machines_pids+=($!)
  done
}

machines_alive() {
  local pid
  for pid in "${machines_pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}

# Both machines answer on their API, or one of them has ended: either way
# there is no more to wait for.
machines_serving_or_ended() {
  machines_alive || return 0
  machines_api A GET /rest/system/ping >/dev/null && machines_api B GET /rest/system/ping >/dev/null
}

# The end of a log, on standard error, for a test that stops.
show_log() { # WHAT FILE
  echo "--- the end of the log of $1:" >&2
  tail -n 20 "$2" >&2 || true
}

# Both machines' logs and what each holds of the folder, for a test that
# stops waiting on them.
show_machines() {
  local m
  for m in A B; do
    show_log "machine $m" "$machines_work/$m/syncthing.log"
    echo "--- machine $m's folder: $(machines_api "$m" GET '/rest/db/status?folder=karvel' || echo unreachable)" >&2
  done
}

machines_api() {
  local m=$1 method=$2 path=$3
  curl -sf -X "$method" -H "X-API-Key: $machines_key" "http://127.0.0.1:${machine_gui[$m]}$path"
}

machines_in_step() {
  if ! wait_for 60 cmp "$(file A)" "$(file B)"; then
    echo "the register did not reach the other machine" >&2
    show_machines
    return 1
  fi
}

# Each machine pauses the other: they cannot reach each other until resumed.
machines_pause() {
  machines_api A POST "/rest/system/pause?device=${machine_id[B]}" >/dev/null
  machines_api B POST "/rest/system/pause?device=${machine_id[A]}" >/dev/null
  wait_for 20 machines_apart
}

machines_resume() {
  machines_api A POST "/rest/system/resume?device=${machine_id[B]}" >/dev/null
  machines_api B POST "/rest/system/resume?device=${machine_id[A]}" >/dev/null
}

machines_connected() {
  machines_api A GET /rest/system/connections | grep -q '"connected": true'
}

machines_apart() {
  ! machines_connected
}
