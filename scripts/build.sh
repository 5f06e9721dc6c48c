#!/usr/bin/env bash
# Configures and builds one of the project's trees (see scripts/trees.sh): the client's, build/,
# by default, or the test run's, build-test/. Options given after the tree's name come after the
# tree's own and so take their place; BUILD_DIR names another folder, BUILD_TARGETS limits the build
# to the targets it lists, and ZORVAN_CONFIGURE_ONLY=1 stops once the tree is configured.
#
#   bash scripts/build.sh [client|test] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=trees.sh
. scripts/trees.sh
tree=client
case "${1:-}" in client | test) tree=$1; shift ;; esac
BUILD_DIR=${BUILD_DIR:-$(tree_dir "$tree")}
tree_options "$tree"
cmake -S . -B "$BUILD_DIR" -G Ninja "${options[@]}" "$@"
[ "${ZORVAN_CONFIGURE_ONLY:-0}" != 1 ] || exit 0
read -r -a targets <<<"${BUILD_TARGETS:-}"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi
