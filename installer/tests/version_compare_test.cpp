/*
 * Checks a table of candidates against 1.6.1, then two separate pairs: missing pieces against
 * written zeros, and the two largest 64-bit values, which floating point would make equal.
 */
#include "installer/version_compare.h"

#include <gtest/gtest.h>

namespace zorvan::installer {
namespace {

TEST(VersionIsNewer, ComparesByNumbers) {
    struct Case {
        const char* candidate;
        bool newer_than_1_6_1;
    };
    // "v2.0" reads as 0.0 and "1.6.1-beta" as 1.6.0, so neither is newer; 1.6.10 is, because 10 is
    // compared with 1 as a number.
    for (auto c : {Case{"1.6.1", false}, Case{"1.6.1.0", false}, Case{"01.6.1", false}, Case{"1.6.10", true},
                   Case{"1.7", true}, Case{"2.0.0", true}, Case{"1.6.0", false}, Case{"1.5.99", false},
                   Case{"1.6.1-beta", false}, Case{"v2.0", false}, Case{"1. 7", true}, Case{"+1.+7", true},
                   Case{"1.6.99999999999999999999", false}, Case{"1.6.1.1", true}, Case{"", false}}) {
        EXPECT_EQ(version_is_newer(c.candidate, "1.6.1"), c.newer_than_1_6_1) << c.candidate;
    }
    EXPECT_FALSE(version_is_newer("1.6", "1.6.0.0"));
    EXPECT_TRUE(version_is_newer("18446744073709551615", "18446744073709551614"));
}

}  // namespace
}  // namespace zorvan::installer
