# Sourced by the PipeWire tests: a private PipeWire daemon (dummy driver, a null sink as
# the sound card) and WirePlumber on a D-Bus session bus of its own, all in a scratch
# folder ($scratch: XDG_RUNTIME_DIR, the configuration and the state folders). Every
# process started is ended by its id at exit, every wait is bounded.
#
#   pw_require TOOL...        exits 77 (skipped) when one is not installed
#   pw_scratch                makes $scratch and the environment in it
#   pw_configure RATE         the daemon's configuration at the graph rate RATE
#   pw_start_daemons          starts pipewire, dbus-daemon and wireplumber
#   pw_stop_daemons           ends them (to start them again)
#   as_user COMMAND...        runs COMMAND as the scratch's user (65534 under root)
#   spawn LOG COMMAND...      starts it so in the background, output to LOG; its id in $!
#   started PID               has PID ended at exit
#   until_ok SECONDS CMD...   runs CMD every 0.1 s until it succeeds
#   fail TEXT                 ends the test as failed
set -euo pipefail

pw_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (scripts/install-deps.sh)"
            exit 77
        fi
    done
}

pids=()    # what was started, to be ended by its id
leaders=() # the sessions they lead or belong to
daemons=() # the daemons' ids, for pw_stop_daemons
finish() {
    local status=$? pid
    # In the order they were started, from the last: each one's parent is still there
    # to collect it. What is left of a daemon's session (setsid) goes with its leader.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    done
    for pid in "${leaders[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if ((status != 0)); then
        for log in "$scratch"/*.log; do
            [ -s "$log" ] && { echo "== $(basename "$log")"; tail -n 20 "$log"; }
        done
    fi
    rm -rf "$scratch"
    exit "$status"
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
started() { pids+=("$1"); }

# until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds, for at most SECONDS.
until_ok() {
    local end=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

# Root runs the daemons and eqhost as a user with no rights a person lacks (unless
# pw_keep_root is set: the daemon then loads what lies in the build folder).
drop_root() { ((EUID == 0)) && [ -z "${pw_keep_root:-}" ]; }
as_user() {
    if drop_root; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}

# The command itself is the background job (no subshell between), so that $! is its id.
spawn() {
    local log=$1
    shift
    if drop_root; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@" >>"$log" 2>&1 &
    else
        "$@" >>"$log" 2>&1 &
    fi
}

pw_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/eq-pipewire-XXXXXX")
    trap finish EXIT
    # A clean environment: nothing of a desktop session the test may run inside.
    unset DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PULSE_SERVER
    export XDG_RUNTIME_DIR=$scratch/run PIPEWIRE_RUNTIME_DIR=$scratch/run HOME=$scratch/home
    export XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state
    export XDG_DATA_HOME=$scratch/data
    # tmux runs a pane's command with $SHELL, else with the user's login shell: the
    # scratch's user (nobody) has nologin, and CI may start the tests with no SHELL set.
    export SHELL=/bin/sh
    # A UTF-8 locale whatever the caller's: tmux and the panel in it then draw the same
    # line characters the tests look for.
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME" \
        "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
}

pw_configure() {
    sed "s/48000/$1/g" "$source_dir/tests/pipewire/private-pipewire.conf" \
        >"$XDG_CONFIG_HOME/pipewire/pipewire.conf"
}

pw_start_daemons() {
    ! drop_root || chown -R 65534:65534 "$scratch"
    spawn "$scratch/pipewire.log" setsid pipewire
    started $!
    leaders+=($!)
    daemons=($!)
    until_ok 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not start"
    # WirePlumber needs a D-Bus session bus: one of its own, like dbus-run-session's, but
    # started here so that this script collects it.
    local bus=$XDG_RUNTIME_DIR/bus
    rm -f "$bus"
    spawn "$scratch/dbus.log" setsid dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$bus"
    started $!
    leaders+=($!)
    daemons+=($!)
    until_ok 5 test -S "$bus" || fail "dbus-daemon did not start"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus
    spawn "$scratch/wireplumber.log" setsid wireplumber
    started $!
    leaders+=($!)
    daemons+=($!)
}

# Ends the daemons (from the last started) and waits until they have gone.
pw_stop_daemons() {
    local pid
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
        pid=${daemons[i]}
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$XDG_RUNTIME_DIR/pipewire-0" "$XDG_RUNTIME_DIR/pipewire-0.lock"
}
