#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the C++ tests through ctest
# (inside a desktop session with a real keyring), the sanitizer build of the readers, and the
# web project's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each stage ends with its wall and CPU time (the CPU of every process it waited for), so that a
# slow run shows where its time went.
ticks=$(getconf CLK_TCK)
stage_cpu() { awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%d", ($14 + $15) / t }' "/proc/$$/stat"; }
stage_name="installing what is missing"
stage_wall=$SECONDS
stage_cpu0=$(stage_cpu)
stage() {
  local cpu
  cpu=$(stage_cpu)
  echo "-- $stage_name: $((SECONDS - stage_wall)) s wall, $((cpu - stage_cpu0)) s CPU"
  stage_name=$1
  stage_wall=$SECONDS
  stage_cpu0=$cpu
  [ -z "$1" ] || echo "== $1"
}
# Two groups of tests run in the background, each in a process group of its own: the web
# project's tests beside the native build, and the tests in the real window beside the other
# native tests and the sanitizer stages. Both spend much of their time waiting (on pages, time
# limits and held answers) while the compilers have the cores. The sanitizer and fuzzing trees
# are built in the background too, beside the tests that come before theirs.
web_pid=
window_pid=
background_logs=$(mktemp -d)
# A run that stops early takes the tests it started in the background down with it.
stop_background() {
  local pid
  for pid in $web_pid $window_pid ${builds_pid:-}; do kill -- "-$pid" 2>/dev/null || true; done
}
# Starts a background group: the command in a session (and process group) of its own, its output
# in <logs>/<name>.log and its exit status in <logs>/<name>.rc once it has ended. The status is not
# taken with `wait`: a long run starts more processes than the kernel has numbers for, and bash
# forgets an ended background process's status once a later child of its own gets its number.
background_start() {
  local name=$1
  shift
  setsid bash -c '"${@:2}"; rc=$?; echo "$rc" >"$1.part" && mv "$1.part" "$1"' _ "$background_logs/$name.rc" "$@" \
    >"$background_logs/$name.log" 2>&1 &
}
# Waits until <logs>/<name>.rc is written, or the process that would write it has gone, and
# prints the status it holds ("none" when there is none).
status_of() {
  local name=$1 pid=$2
  while [ ! -f "$background_logs/$name.rc" ] && kill -0 "$pid" 2>/dev/null; do sleep 2; done
  cat "$background_logs/$name.rc" 2>/dev/null || echo "none"
}
# Waits for a background group and shows its output and how long it ran; fails when it did.
background_wait() {
  local name=$1 pid=$2 started=$3 rc
  rc=$(status_of "$name" "$pid")
  cat "$background_logs/$name.log"
  echo "-- (ran $((SECONDS - started)) s from its start)"
  [ "$rc" = 0 ] || { echo "the $name tests failed (status $rc)" >&2; return 1; }
}
# The run's temporary files, the tests' among them, go to a folder of its own, which must be empty
# at the end: a test leaves nothing behind.
run_tmp=$(mktemp -d)
export TMPDIR=$run_tmp
# Node.js keeps the compiled code of the web tools in a cache of its own, by default in the
# temporary folder: the run's build folder holds it instead, for the next run to use.
export NODE_COMPILE_CACHE="$PWD/build-test/node-compile-cache"
trap 'stop_background; rm -rf "$background_logs" "$run_tmp"; stage ""; echo "-- the whole run: $SECONDS s wall, $(stage_cpu) s CPU"' EXIT

bash scripts/install-deps.sh
# What the checkout holds before the tests: they write their pictures and results into the build
# folders or temporary ones, and the check at the end fails a run that changed the checkout.
tree_before=$(git status --porcelain --untracked-files=all 2>/dev/null || true)

stage "layering of the folders"
bash scripts/check-layers.sh

stage "web interface: build"
if [ -f web/package.json ]; then
  (cd web && npm run build)
  # Type check, unit tests and the headless browser: in the background from here on.
  background_start web env -C web npm test
  web_pid=$!
  web_started=$SECONDS
fi

# The test run's native tree is build-test/, a folder of its own with options of its own (-Og, line
# tables only, warnings as errors, no library tests or benchmarks: scripts/trees.sh says why), so
# that the client's tree, build/, which run.sh, try.sh and the benchmarks use, stays optimised as
# they built it.
stage "native: build"
bash scripts/build.sh test

stage "native: tests"
# The tests against the real keyring run on their own first: the window tests start client
# processes whose private buses activate keyring daemons of their own, and one of those starting
# beside a keyring test can leave it waiting on a prompt.
keyring_tests='CredentialStore|RealKeyring'
bash scripts/with-session.sh ctest --test-dir build-test --output-on-failure -R "$keyring_tests" --timeout 120
# The tests in the real window (label "window": the journey, the drills, the soak) spend most of
# their time waiting on time limits and held answers, some minutes each, so they run in the
# background in a session of their own, a few at a time, beside the other tests and the sanitizer
# stages; the run waits for them at the end. They are built to wait for every state they check on
# a loaded machine. A few at a time on any machine: each brings a web view whose page process
# paints in software, and more of them at once slow each other down where the time limits under
# test do not.
window_jobs=$((jobs < 3 ? 3 : 4))
background_start window bash scripts/with-session.sh ctest --test-dir build-test --output-on-failure -L window -j "$window_jobs" \
  --timeout 1500
window_pid=$!
window_started=$SECONDS
# The sanitizer and fuzzing trees are built from here on in the background, one after the other, at
# a lower priority than the tests beside them: a test that waits on a page, a peer or a time limit
# needs its share of a core at once, a compiler does not, and it takes the cores the waiting tests
# leave idle. Each tree's tests run once its build has ended. (Where the kernel groups the processes
# of each session for its scheduler, as Debian's does, the lower priority holds only inside the
# builds' own session: it shares the cores evenly with the sessions of the window and web tests
# and with this script's own.)
setsid nice -n 10 bash scripts/check-builds.sh "$background_logs" >/dev/null 2>&1 &
builds_pid=$!
# Waits for one of those builds; shows its output when it failed.
build_wait() {
  local name=$1 rc
  rc=$(status_of "$name" "$builds_pid")
  if [ "$rc" != 0 ]; then
    cat "$background_logs/$name.log" 2>/dev/null || true
    echo "the $name build failed (status $rc)" >&2
    return 1
  fi
  tail -n 1 "$background_logs/$name.log"
}
# The other tests include some in a real window of their own (the shell's), which wait as well: one
# more than the cores at a time.
bash scripts/with-session.sh ctest --test-dir build-test --output-on-failure -E "$keyring_tests" -LE window -j "$((jobs + 1))" \
  --timeout 600

stage "native: ThreadSanitizer tests of the daemon client and the command dispatcher"
build_wait tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/base/zorvan_base_tests --gtest_filter='SideBySide*'
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/client/zorvan_client_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" bash scripts/with-session.sh build-tsan/app/zorvan_app_tests \
  --gtest_filter='Dispatcher*:DaemonRoad*:RuntimeShutdown*:StoreCache*:SweepCombinations*:LiveRelay*:LiveCommands*:PairingForgetHere*:PairingApply*:DaemonReplaceAccessToken*'

if [ -f scripts/fuzz.sh ]; then
  stage "fuzzing the readers for a bounded time"
  build_wait fuzz
  FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh run
fi

# The libraries' own test programs, every one of them, run here only: the plain tree does not
# build them.
stage "native: sanitizer tests of the libraries without a window"
build_wait asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$((jobs + 1))" --timeout 600

# The stage is taken when ZORVAN_ASAN_WINDOW=1: a sanitizer build of the whole window takes
# longer than CI's time allows, so it runs by hand.
if [ "${ZORVAN_ASAN_WINDOW:-0}" = 1 ]; then
  stage "native: AddressSanitizer build of the executable, window included, under its drills"
  # Only the executable and the drills that drive it (silent peers, the page process going down,
  # the soak of the page's channel). Its reports go to files, one per process, since the client
  # runs as WebDriver's child: any report of a memory error fails the stage. Leaks are not asked
  # for: the window's process is ended by the driver, and the system's GTK and WebKit libraries
  # keep their caches to the end.
  cmake -S . -B build-asan-app -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVAN_SANITIZE=ON -DZORVAN_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan-app -j "$jobs" --target vokla-zorvan zorvan_blackhole_drills zorvan_soak_drill
  asan_reports="$PWD/build-asan-app/asan-reports"
  rm -rf "$asan_reports" && mkdir -p "$asan_reports"
  # The soak runs shorter here than in the plain build (ASAN_SOAK_SECONDS, default 300): the same
  # traffic, reloads and time limits, in the time CI has.
  ZORVAN_SOAK_SECONDS=${ASAN_SOAK_SECONDS:-300} \
  ASAN_OPTIONS="log_path=$asan_reports/report:detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:log_path=$asan_reports/report:suppressions=$PWD/scripts/sanitizers/ubsan-window.supp" \
    bash scripts/with-session.sh ctest --test-dir build-asan-app --output-on-failure -j "$jobs" --timeout 1500 \
    -R '^(BlackHoleDrill|PageCrash|Soak)\.'
  if grep -l -E "ERROR: AddressSanitizer|runtime error:" "$asan_reports"/* 2>/dev/null; then
    cat "$asan_reports"/*
    exit 1
  fi
fi

# Both groups are waited for and shown before a failure of either ends the run.
background_failed=0
if [ -n "$web_pid" ]; then
  stage "web interface: type check, unit tests and the browser tests, started beside the native build"
  background_wait web "$web_pid" "$web_started" || background_failed=1
  web_pid=
fi
stage "native: the window tests, started beside the stages above"
background_wait window "$window_pid" "$window_started" || background_failed=1
window_pid=
[ "$background_failed" = 0 ]

stage "the checkout after the tests"
tree_after=$(git status --porcelain --untracked-files=all 2>/dev/null || true)
if [ "$tree_after" != "$tree_before" ]; then
  echo "the test run changed files of the checkout (outputs belong in the build folders):" >&2
  diff <(echo "$tree_before") <(echo "$tree_after") | grep '^[<>]' >&2 || true
  exit 1
fi

stage "the temporary folder after the tests"
left=$(ls -A "$run_tmp")
if [ -n "$left" ]; then
  echo "the test run left these in its temporary folder ($run_tmp):" >&2
  echo "$left" >&2
  exit 1
fi
