#pragma once
// For a test that cannot run here (no display, not root, a port it needs taken). On a developer's
// machine it is skipped with the reason; under CI=true it fails with it, so that a run that
// could not try something is never taken for one that passed.

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace zorvan::test {

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace zorvan::test

// Ends the test (or the helper it is written in) as FAIL() or GTEST_SKIP() would; `why` may be a
// chain of `<<` parts.
#define ZORVAN_CANNOT_RUN(why)             \
    do {                                   \
        if (::zorvan::test::in_ci()) {     \
            FAIL() << why;                 \
        } else {                           \
            GTEST_SKIP() << why;           \
        }                                  \
    } while (false)
