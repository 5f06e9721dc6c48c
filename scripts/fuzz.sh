#!/usr/bin/env bash
# Builds the libFuzzer targets of the JSON readers with clang into build-fuzz and runs each for a
# bounded time (FUZZ_SECONDS, default 30). Fails when a target finds a crash.
#
#   bash scripts/fuzz.sh [build|run] [cmake options...]      (neither: build, then run)
set -euo pipefail
step=${1:-all}
shift || true
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD_DIR:-build-fuzz}
cc=${FUZZ_CC:-clang-14}
cxx=${FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { cc=clang; cxx=clang++; }

targets=()
for src in records/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done

if [ "$step" != run ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DZORVAN_FUZZ=ON -DZORVAN_BUILD_APP=OFF -DZORVAN_BUILD_TESTS=OFF -DZORVAN_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
fi
[ "$step" != build ] || exit 0

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds=records/fuzz/corpus
  echo "== fuzzing $t for ${seconds}s"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "./records/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "corpus/$t" "../$seeds")
done
