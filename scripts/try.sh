#!/usr/bin/env bash
# Starts the client against stand-ins of everything it talks to, so the whole product can be
# clicked through on a machine with no real server: the account service (its device sign-in
# approves by itself after a few seconds), the trading daemon with state (candles, prices, coins,
# sweeps, reports) and, as root, a sandboxed server reachable over SSH on which "install"
# delivers the daemon stand-in. The client runs with throw-away data, settings and keyring
# folders: nothing of a real installation is read or changed. Ctrl-C or closing the window ends
# all of it. It prints what to type into the window once everything is up, just before the window
# opens; the stand-ins' own output goes to a log that is shown only when they fail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

work=$(mktemp -d)
launcher_pid=
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "building the web interface and the client (the first build takes some minutes)"
if [ -f web/package.json ]; then (cd web && npm run build --silent -- --logLevel warn); fi
# The client's own tree, build/, with every option it relies on (scripts/trees.sh), as run.sh builds it.
BUILD_DIR=build ZORVAN_CONFIGURE_ONLY=1 bash scripts/build.sh client >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build build -j "$(nproc)" --target vokla-zorvan zorvan_stand_ins_launcher zorvan_stateful_daemon_program

# A client folder of its own: the executable (a hard link) with the daemon stand-in as the
# program it installs, so that an install never delivers a stand-in from the real build folder.
mkdir -p "$work/client/resources"
ln "$PWD/build/app/vokla-zorvan" "$work/client/vokla-zorvan" 2>/dev/null || cp "$PWD/build/app/vokla-zorvan" "$work/client/"
cp build/tests/support/zorvan_stateful_daemon_program "$work/client/resources/zivuzav-x86_64"

stand_ins_failed() {
  echo "try: $1; their output:" >&2
  cat "$work/stand-ins.log" >&2
  exit 1
}
build/tests/support/zorvan_stand_ins --env-file "$work/env" >"$work/stand-ins.log" 2>&1 &
launcher_pid=$!
for _ in $(seq 1 300); do
  [ -f "$work/env" ] && break
  kill -0 "$launcher_pid" 2>/dev/null || stand_ins_failed "the stand-ins did not start"
  sleep 0.1
done
[ -f "$work/env" ] || stand_ins_failed "the stand-ins did not start in time"
set -a
# shellcheck disable=SC1091
. "$work/env"
set +a
# What to type is for the user, not for the client's environment.
export -n ZORVAN_TRY_PAIRING_CODE ZORVAN_TRY_SSH_PORT ZORVAN_TRY_SSH_PASSWORD 2>/dev/null || true
export XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

echo
echo "VOKLA Zorvan starts against stand-ins; closing its window ends them all."
echo "  Sign in: the device code is approved by itself after a few seconds."
if [ -n "${ZORVAN_TRY_SSH_PORT:-}" ]; then
  echo "  Server, install over SSH: host 127.0.0.1, port $ZORVAN_TRY_SSH_PORT, user root, password $ZORVAN_TRY_SSH_PASSWORD"
  echo "  Server, or with a pairing code: $ZORVAN_TRY_PAIRING_CODE"
else
  echo "  Server, with a pairing code (installing over SSH needs root): $ZORVAN_TRY_PAIRING_CODE"
fi
echo

# Always inside a throw-away session: a private D-Bus bus and keyring (and Xvfb without a display).
bash scripts/with-session.sh "$work/client/vokla-zorvan" "$@"
