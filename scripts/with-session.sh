#!/usr/bin/env bash
# Runs a command the way a desktop session would give it: an X display (Xvfb when none is
# set), a private D-Bus session bus and an unlocked Secret Service keyring (gnome-keyring).
# The keyring lives in a throw-away folder so that tests never touch a real user's secrets.
set -euo pipefail
if [ "${ZORVAN_IN_SESSION:-}" != 1 ]; then
  export ZORVAN_IN_SESSION=1
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
  fi
  exec dbus-run-session -- "$0" "$@"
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
# asks a GUI prompter, which hangs headless; this throw-away keyring gets a fixed one.
eval "$(printf 'zorvan-session' | XDG_DATA_HOME="$keyring_home" XDG_RUNTIME_DIR="$runtime_dir" \
  gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
keyring_pid=${GNOME_KEYRING_PID:-}
# Wait until the service answers and the default alias points at the unlocked collection.
# A loaded machine can take many seconds here; a test that reaches the service before the
# collection exists would make it ask a prompter and hang, so wait long and say so if not ready.
keyring_ready=0
for _ in $(seq 600); do
  if gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null | grep -q collection/login; then
    keyring_ready=1
    break
  fi
  sleep 0.1
done
if [ "$keyring_ready" != 1 ]; then echo "with-session: the keyring did not come up unlocked" >&2; fi
"$@"
