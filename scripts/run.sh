#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it. Without a display it runs under
# Xvfb (and says so); without a D-Bus session it starts one, so the keyring can be reached.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f web/package.json ]; then (cd web && npm run build); fi
BUILD_DIR=build bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -x scripts/register-desktop.sh ]; then bash scripts/register-desktop.sh "$PWD/build/app/vokla-zorvan"; fi
exe="$PWD/build/app/vokla-zorvan"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: starting VOKLA Zorvan under Xvfb (virtual display)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$exe" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$exe" "$@"; fi
exec "$exe" "$@"
