#!/usr/bin/env bash
# Registers the client with the desktop for the current user: a .desktop entry that handles
# links of the scheme vokla:// (share links), so that clicking one starts the client or hands
# the link to the running one. Usage: register-desktop.sh /path/to/vokla-zorvan
set -euo pipefail
exe=${1:?usage: register-desktop.sh /path/to/vokla-zorvan}
exe=$(readlink -m "$exe")
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry="$apps/com.vokla.zorvan.desktop"
# Exec quoting of the desktop entry format: the path in double quotes, with \ " ` $ escaped.
quoted=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g')
tmp=$(mktemp "$apps/.com.vokla.zorvan.XXXXXX")
cat > "$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=VOKLA Zorvan
Comment=VOKLA Zorvan — remote terminal for the Zorvan strategy
Exec="$quoted" %u
Terminal=false
Categories=Finance;Network;
MimeType=x-scheme-handler/vokla;
StartupWMClass=com.vokla.zorvan
ENTRY
chmod 644 "$tmp"
mv -f "$tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default com.vokla.zorvan.desktop x-scheme-handler/vokla >/dev/null 2>&1 || true
fi
echo "registered $entry for vokla:// links"
