#!/usr/bin/env bash
# Runs a command the way a desktop session would give it: an X display (Xvfb when none is
# set), a private D-Bus session bus and an unlocked Secret Service keyring (gnome-keyring).
# The keyring lives in a throw-away folder so that tests never touch a real user's secrets.
set -euo pipefail
if [ "${ZORVAN_IN_SESSION:-}" != 1 ]; then
  export ZORVAN_IN_SESSION=1
  session_dir=$(mktemp -d)
  xvfb_pid=
  bus_pid=
  end_session() {
    local pid
    for pid in $bus_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$session_dir"
  }
  trap end_session EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Starts a server in the background that tells on descriptor 3 where it can be reached once it
  # is ready, and prints that; its own output goes to <session_dir>/<name>.log, shown when it fails.
  start_server() {
    local name=$1 answer=
    shift
    mkfifo "$session_dir/$name.ready"
    "$@" 3>"$session_dir/$name.ready" </dev/null >"$session_dir/$name.log" 2>&1 &
    server_pid=$!
    read -r answer <"$session_dir/$name.ready" || true
    if [ -z "$answer" ]; then
      echo "with-session: $name did not start:" >&2
      cat "$session_dir/$name.log" >&2
      exit 1
    fi
    server_answer=$answer
  }
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb takes a free display number itself and tells it (-displayfd) once it accepts clients,
    # so that sessions started at the same moment (two test runs, a try.sh) never pick the same
    # one. Only clients with the session's cookie get in. It never resets: a server resets when
    # its last client leaves, and a client that connects in that moment (one test's window
    # starting as another's closes) is refused the display.
    cookie=$(mcookie)
    : >"$session_dir/server.auth"
    : >"$session_dir/client.auth"
    xauth -q -f "$session_dir/server.auth" add :0 . "$cookie"
    start_server Xvfb Xvfb -displayfd 3 -auth "$session_dir/server.auth" -nolisten tcp -noreset -screen 0 1600x1000x24
    xvfb_pid=$server_pid
    export DISPLAY=":$server_answer" XAUTHORITY="$session_dir/client.auth"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  fi
  # A private session bus, as dbus-run-session gives one; its daemon's own notices (as root it
  # says it could not raise its limit of open files) go to its log.
  start_server dbus-daemon dbus-daemon --session --nofork --nopidfile --print-address=3
  bus_pid=$server_pid
  export DBUS_SESSION_BUS_ADDRESS=$server_answer
  unset DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
  status=0
  "$0" "$@" || status=$?
  exit "$status"
fi
keyring_home=$(mktemp -d)
runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
cleanup() {
  if [ -n "${keyring_pid:-}" ]; then kill "$keyring_pid" 2>/dev/null || true; fi
  rm -rf "$keyring_home" "$runtime_dir"
}
trap cleanup EXIT
# gnome-keyring refuses to unlock a new "login" collection with an empty password and then
# asks a GUI prompter, which hangs headless; this throw-away keyring gets a fixed one. It runs
# in the foreground of a background job so that its process is known exactly.
printf 'zorvan-session' | XDG_DATA_HOME="$keyring_home" XDG_RUNTIME_DIR="$runtime_dir" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
# Wait until that daemon owns the service name and its default collection is unlocked. The
# name's owner is asked of the bus itself: a call to the service before the daemon has taken
# the name would make the bus start the system's own keyring daemon, which reads the user's
# real keyrings and, finding one locked, asks a prompter and hangs every test that reaches it.
# A loaded machine can take many seconds here.
secret_call() {
  gdbus call --session --dest org.freedesktop.secrets --object-path "$1" --method "${@:2}" 2>/dev/null
}
keyring_ready=0
for _ in $(seq 600); do
  if ! kill -0 "$keyring_pid" 2>/dev/null; then break; fi
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null || true)
  if [ "$owner" = "(uint32 $keyring_pid,)" ] &&
     secret_call /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias default |
       grep -q collection/login &&
     secret_call /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
       org.freedesktop.Secret.Collection Locked | grep -q false; then
    keyring_ready=1
    break
  fi
  sleep 0.1
done
if [ "$keyring_ready" != 1 ]; then
  echo "with-session: the throw-away keyring did not come up unlocked on the session bus" >&2
  exit 1
fi
"$@"
