#!/usr/bin/env bash
# Builds the test run's check trees one after the other: the ThreadSanitizer tree of the daemon
# client and the command dispatcher (its tests then run beside the next builds), the fuzzing
# targets, and the AddressSanitizer tree of the libraries without a window. scripts/test.sh
# starts it in the background while other tests run, and waits for each tree before running its
# tests. Like the test run's own tree, each treats a compiler warning as an error. Each build's
# output goes to <dir>/<name>.log and its exit status to <dir>/<name>.rc, written once the build
# has ended.
#
#   bash scripts/check-builds.sh <dir>
set -uo pipefail
cd "$(dirname "$0")/.."
dir=$1
jobs=$(nproc)

build() {
  local name=$1 started=$SECONDS rc=0
  shift
  "$@" >"$dir/$name.log" 2>&1 || rc=$?
  echo "-- the $name build: $((SECONDS - started)) s wall" >>"$dir/$name.log"
  echo "$rc" >"$dir/$name.rc.part" && mv "$dir/$name.rc.part" "$dir/$name.rc"
}

# Built with clang, as the fuzzing targets are: at -O0 with both sanitizers it compiles this tree in
# about two thirds of GCC's time, and the libraries meet a second compiler's checks beside the GCC
# of the other trees and of the client itself. It builds its own stand-ins (uninstrumented): the
# plain tree's, from GCC, name some of the network library's templates otherwise than clang does.
asan() {
  BUILD_DIR=build-asan bash scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DZORVAN_SANITIZE=ON -DZORVAN_LINE_TABLES=ON -DZORVAN_WERROR=ON \
    -DZORVAN_BUILD_APP=OFF -DZORVAN_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
}

# Only the tests whose threads meet: the helper threads of long readings, the client's exchanges,
# the dispatcher, the runtime's pools and the store's cache. Optimised at -Og, as the plain test
# tree is, which the sanitizer's reports need no more than.
tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_TSAN=ON -DZORVAN_BUILD_BENCH=OFF -DZORVAN_WERROR=ON \
    -DZORVAN_LINE_TABLES=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g -DNDEBUG" &&
    cmake --build build-tsan -j "$jobs" --target zorvan_base_tests zorvan_client_tests zorvan_app_tests
}

build tsan tsan
if [ -f scripts/fuzz.sh ]; then
  build fuzz bash scripts/fuzz.sh build -DZORVAN_WERROR=ON
fi
build asan asan
