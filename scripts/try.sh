#!/usr/bin/env bash
# Starts the client against stand-ins of everything it talks to, so the whole product can be
# clicked through on a machine with no real server: the account service (its device sign-in
# approves by itself after a few seconds), the trading daemon with state (candles, prices, coins,
# sweeps, reports) and, as root, a sandboxed server reachable over SSH on which "install"
# delivers the daemon stand-in. The client runs with throw-away data, settings and keyring
# folders: nothing of a real installation is read or changed. Ctrl-C or closing the window ends
# all of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f web/package.json ]; then (cd web && npm run build); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vokla-zorvan zorvan_stand_ins_launcher zorvan_stateful_daemon_program

work=$(mktemp -d)
launcher_pid=
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A client folder of its own: the executable (a hard link) with the daemon stand-in as the
# program it installs, so that an install never delivers a stand-in from the real build folder.
mkdir -p "$work/client/resources"
ln "$PWD/build/app/vokla-zorvan" "$work/client/vokla-zorvan" 2>/dev/null || cp "$PWD/build/app/vokla-zorvan" "$work/client/"
cp build/tests/support/zorvan_stateful_daemon_program "$work/client/resources/zivuzav-x86_64"

build/tests/support/zorvan_stand_ins --env-file "$work/env" &
launcher_pid=$!
for _ in $(seq 1 300); do
  [ -f "$work/env" ] && break
  kill -0 "$launcher_pid" 2>/dev/null || { echo "the stand-ins did not start" >&2; exit 1; }
  sleep 0.1
done
[ -f "$work/env" ] || { echo "the stand-ins did not start in time" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
. "$work/env"
set +a
export XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

# Always inside a throw-away session: a private D-Bus bus and keyring (and Xvfb without a display).
bash scripts/with-session.sh "$work/client/vokla-zorvan" "$@"
