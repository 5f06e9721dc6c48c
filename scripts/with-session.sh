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
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME_KEYRING="$keyring_home"
# An empty password creates and unlocks the default ("login") collection.
eval "$(printf '' | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
"$@"
