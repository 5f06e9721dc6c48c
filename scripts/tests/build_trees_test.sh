#!/usr/bin/env bash
# The client's tree keeps its own options whatever configured its folder before: a folder first
# configured as the test run's tree (-Og, warnings as errors, no benchmarks) and then as the
# client's gets exactly the options of a fresh client tree, and the two trees have folders of
# their own, so that run.sh after test.sh starts the same optimised client as run.sh alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../trees.sh
. "$root/scripts/trees.sh"

fail() { echo "FAILED: $*" >&2; exit 1; }
configure() {
  BUILD_DIR=$1 ZORVAN_CONFIGURE_ONLY=1 bash "$root/scripts/build.sh" "$2" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configuring $1 as the $2 tree"; }
}
# The options a tree was configured with, as its cache holds them.
options_of() {
  grep -E '^(CMAKE_BUILD_TYPE|CMAKE_(C|CXX)_FLAGS(_RELWITHDEBINFO)?|ZORVAN_[A-Z_]+):' "$1/CMakeCache.txt" | grep -v ':INTERNAL=' | sort
}
option() { grep -E "^$2:" "$1/CMakeCache.txt" | cut -d= -f2-; }

[ "$(tree_dir test)" != "$(tree_dir client)" ] || fail "the test run builds in the client's folder"
[ "$(tree_dir client)" = build ] || fail "the client's tree is not build/"

configure "$work/fresh" client
[ "$(option "$work/fresh" CMAKE_CXX_FLAGS_RELWITHDEBINFO)" = "-O2 -g -DNDEBUG" ] || fail "the client is not built at -O2"
[ "$(option "$work/fresh" ZORVAN_BUILD_BENCH)" = ON ] || fail "the client's tree has no benchmarks"
[ "$(option "$work/fresh" ZORVAN_WERROR)" = OFF ] || fail "the client's tree turns warnings into errors"

configure "$work/reused" test
[ "$(option "$work/reused" CMAKE_CXX_FLAGS_RELWITHDEBINFO)" = "-Og -g -DNDEBUG" ] || fail "the test tree is not at -Og"
[ "$(option "$work/reused" ZORVAN_WERROR)" = ON ] || fail "the test tree lets warnings pass"

configure "$work/reused" client
diff <(options_of "$work/fresh") <(options_of "$work/reused") >&2 ||
  fail "a folder configured for the tests keeps their options once configured as the client's tree"
echo "the client's tree keeps its own options"
