#!/usr/bin/env bash
# Fails when a folder includes a header of a folder it must not depend on. The allowed
# directions are written once, here; the README's layout table shows the same picture.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the project folders its code may include (besides its own).
declare -A allowed=(
  [base]=""
  [records]="base"
  [engine]="base records"
  [client]="base records"
  [cabinet]="base records client"
  [installer]="base records"
  [platform]="base"
  [app]="base records engine client cabinet installer platform"
  [bench]="base records engine client cabinet installer platform app tests"
  [tests]="base records engine client cabinet installer platform app"
)
folders="base records engine client cabinet installer platform app bench tests"

status=0
for from in "${!allowed[@]}"; do
  [ -d "$from" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    to=${inc%%/*}
    [ "$to" = "$inc" ] && continue          # a header beside the includer
    [ "$to" = "$from" ] && continue
    case " $folders " in *" $to "*) ;; *) continue ;; esac
    # A folder's own tests may use the test stand-ins.
    if [ "$to" = "tests" ] && [[ "$file" == */tests/* ]]; then continue; fi
    case " ${allowed[$from]} " in
      *" $to "*) ;;
      *) echo "layering: $file includes $inc ($from must not depend on $to)"; status=1 ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include "' "$from" | grep -v '/node_modules/' || true)
done
[ $status -eq 0 ] && echo "layering: every include follows the allowed directions"
exit $status
