/*
 * Reads an error body whose keys are out of order with an unknown `extra` among them, writes it
 * back without `extra` in field order, then checks that a null `params` is refused.
 */
#include <gtest/gtest.h>

#include "records/enums.h"
#include "records/errors/error_body.h"
#include "records/json/json.h"

namespace zorvan::records {
namespace {

TEST(JsonSmoke, ErrorBodyRoundTrip) {
    auto b = read_error_body(R"({"message":"m","extra":[1,{"a":null}],"code":"c"})");
    ASSERT_TRUE(b.ok()) << b.error().text();
    EXPECT_EQ(b->code, "c");
    EXPECT_EQ(write_error_body(*b), R"({"code":"c","message":"m"})");
    auto e = read_error_body(R"({"code":"c","message":"m","params":null})");
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text(), "invalid type: null, expected a map at line 1 column 39");
}

}  // namespace
}  // namespace zorvan::records
