#!/usr/bin/env bash
# Installs what is missing, builds the client (and only the client: no tests, no benchmarks) and
# starts it. Without a display it runs inside the same kind of session the tests use (Xvfb, a
# private D-Bus session bus and an unlocked throw-away keyring, see scripts/with-session.sh), so
# the client's credential store works; without a D-Bus session it starts one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "building the web interface and the client (the first build takes some minutes)"
if [ -f web/package.json ]; then (cd web && npm run build --silent -- --logLevel warn); fi
# The client's own tree, build/, with every option it relies on (scripts/trees.sh): the optimised
# client, whatever a test run or an older configuration left in that folder. Configuring says
# nothing unless it fails.
configure_log=$(mktemp)
if ! BUILD_DIR=build ZORVAN_CONFIGURE_ONLY=1 bash scripts/build.sh client >"$configure_log" 2>&1; then
  cat "$configure_log" >&2
  rm -f "$configure_log"
  exit 1
fi
rm -f "$configure_log"
cmake --build build -j "$(nproc)" --target vokla-zorvan
if [ -x scripts/register-desktop.sh ]; then bash scripts/register-desktop.sh "$PWD/build/app/vokla-zorvan"; fi
exe="$PWD/build/app/vokla-zorvan"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: VOKLA Zorvan starts under Xvfb (a virtual display) with a throw-away keyring;" \
    "secrets stored in it last until the client ends"
  exec bash scripts/with-session.sh "$exe" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$exe" "$@"; fi
exec "$exe" "$@"
