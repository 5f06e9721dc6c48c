#!/usr/bin/env bash
# Installs what is missing, builds the client (and only the client: no tests, no benchmarks) and
# starts it. Without a display it runs inside the same kind of session the tests use (Xvfb, a
# private D-Bus session bus and an unlocked throw-away keyring, see scripts/with-session.sh), so
# the client's credential store works; without a D-Bus session it starts one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f web/package.json ]; then (cd web && npm run build); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vokla-zorvan
if [ -x scripts/register-desktop.sh ]; then bash scripts/register-desktop.sh "$PWD/build/app/vokla-zorvan"; fi
exe="$PWD/build/app/vokla-zorvan"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: starting VOKLA Zorvan under Xvfb (virtual display) with a throw-away" \
    "keyring; secrets stored in it last until the client ends"
  exec bash scripts/with-session.sh "$exe" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$exe" "$@"; fi
exec "$exe" "$@"
