#!/usr/bin/env bash
# Runs a command in a network namespace of its own in which only loopback is up. The tests whose
# peers listen on a fixed port (the daemon that an install from the setup screen starts listens on
# the one port that screen asks for) run in it, so that they meet neither a try.sh nor another test
# run on the same machine. Unix sockets (the X display, the session bus, the keyring) are files and
# stay shared with the caller. As root the namespace is the machine's own kind; otherwise it comes
# with a user namespace that keeps the caller's user, and where the machine allows no such thing the
# command runs as it is (the tests that need a fixed port need root anyway and skip without it).
#
#   bash scripts/own-network.sh <command> [args...]
set -euo pipefail
if [ "${ZORVAN_OWN_NETWORK:-}" = 1 ]; then
  ip link set lo up
  exec "$@"
fi
export ZORVAN_OWN_NETWORK=1
if [ "$(id -u)" = 0 ]; then
  exec unshare --net -- "$0" "$@"
fi
if unshare --net --map-current-user --keep-caps true 2>/dev/null; then
  exec unshare --net --map-current-user --keep-caps -- "$0" "$@"
fi
unset ZORVAN_OWN_NETWORK
exec "$@"
