#!/usr/bin/env bash
# Fails when a folder includes a header of a folder it must not depend on. The allowed
# directions are written once, here; the README's layout table shows the same picture.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the project folders its code may include (besides its own).
allowed='
base:
records: base
engine: base records
client: base records
cabinet: base records client
installer: base records
platform: base
app: base records engine client cabinet installer platform
bench: base records engine client cabinet installer platform app tests
tests: base records engine client cabinet installer platform app
'

folders=()
while IFS=: read -r from _; do
  [ -n "$from" ] && [ -d "$from" ] && folders+=("$from")
done <<<"$allowed"

# One pass over every include line of every folder (a process per line would take most of a
# minute on a small machine).
{ grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include "' "${folders[@]}" | grep -v '/node_modules/' || true; } |
  awk -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] == "") continue
        split(lines[i], kv, ":")
        known[kv[1]] = 1
        m = split(kv[2], deps, " ")
        for (j = 1; j <= m; j++) may[kv[1] "/" deps[j]] = 1
      }
      status = 0
    }
    {
      colon = index($0, ":")
      file = substr($0, 1, colon - 1)
      from = substr(file, 1, index(file, "/") - 1)
      if (!match($0, /#[ \t]*include "[^"]+"/)) next
      inc = substr($0, RSTART, RLENGTH)
      sub(/^#[ \t]*include "/, "", inc)
      sub(/"$/, "", inc)
      slash = index(inc, "/")
      if (slash == 0) next                      # a header beside the includer
      to = substr(inc, 1, slash - 1)
      if (to == from || !(to in known)) next
      # A folder'\''s own tests may use the test stand-ins.
      if (to == "tests" && file ~ /\/tests\//) next
      if (!((from "/" to) in may)) {
        print "layering: " file " includes " inc " (" from " must not depend on " to ")"
        status = 1
      }
    }
    END {
      if (status == 0) print "layering: every include follows the allowed directions"
      exit status
    }'
