# The native trees that the scripts build, each in a folder of its own with every option it relies
# on spelled out, so that a tree configured once by one script is never left with another's
# options: the client's tree (build/: the optimised client, its stand-ins for try.sh and the
# benchmarks) and the test run's tree (build-test/). Sourced by scripts/build.sh.
#
#   tree_dir <name>        prints the tree's folder
#   tree_options <name>    sets the array `options` to the tree's cmake options

tree_dir() {
  case "$1" in
    client) echo build ;;
    test) echo build-test ;;
    *) echo "unknown tree: $1 (client or test)" >&2; return 1 ;;
  esac
}

tree_options() {
  # The client's tree: CMake's own optimisation for RelWithDebInfo (-O2) with full debug info, every
  # program, and warnings left as warnings, so that another compiler's new checks never stop a
  # user's build.
  options=(
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG"
    -DZORVAN_BUILD_APP=ON -DZORVAN_BUILD_TESTS=ON -DZORVAN_BUILD_BENCH=ON -DZORVAN_LIBRARY_TESTS=ON
    -DZORVAN_LINE_TABLES=OFF -DZORVAN_WERROR=OFF
    -DZORVAN_SANITIZE=OFF -DZORVAN_TSAN=OFF -DZORVAN_FUZZ=OFF
  )
  case "$1" in
    client) ;;
    # The test run's tree keeps line tables only (-g1): enough for every stack trace and sanitizer
    # report, at a fraction of the compile and link time of full debug info. It is optimised at -Og,
    # not -O2: its heaviest library files compile in two fifths less time or more, and the tests,
    # which wait on peers, pages and time limits far more than they compute, see no difference.
    # The libraries' own test programs are left to the AddressSanitizer tree, which builds and runs
    # every one of them; this tree builds the window, its tests and the stand-ins, and no
    # benchmarks. A compiler warning is an error in every tree of the test run.
    test)
      options+=(
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g -DNDEBUG"
        -DZORVAN_LINE_TABLES=ON -DZORVAN_WERROR=ON -DZORVAN_LIBRARY_TESTS=OFF -DZORVAN_BUILD_BENCH=OFF
      )
      ;;
    *) echo "unknown tree: $1 (client or test)" >&2; return 1 ;;
  esac
}
