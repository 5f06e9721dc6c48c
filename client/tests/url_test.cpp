/*
 * Fixes the text forms that go into daemon URLs: encoded bytes, path segments, host names, numbers
 * and the complete sweep-rows path. The last test joins the pieces, since its sort and field names
 * are percent-encoded and its range bounds are written as plain decimals. Query and Range are
 * local types that sweep_rows_path accepts as they are.
 */
#include "client/url.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zorvan::client {
namespace {

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
  EXPECT_EQ(percent_encode("BTCUSDT"), "BTCUSDT");
  EXPECT_EQ(percent_encode("a-b.c_d"), "a-b.c_d");
  // This encoder also escapes "~" and ":", which encode_value keeps.
  EXPECT_EQ(percent_encode("a b/c?d&e=f%g~h:i,j"), "a%20b%2Fc%3Fd%26e%3Df%25g%7Eh%3Ai%2Cj");
  EXPECT_EQ(percent_encode("ё"), "%D1%91");
  // The explicit length of 5 keeps the bytes after the NUL in the string.
  EXPECT_EQ(percent_encode(std::string("a\0b\r\n", 5)), "a%00b%0D%0A");
  EXPECT_EQ(percent_encode(""), "");
}

TEST(PathSegmentProblem, RefusesWhatCouldNameAnotherEndpoint) {
  // Dots pass through percent_encode unchanged, so "." and ".." would reach the server as path
  // steps; they have to be refused instead.
  for (std::string bad : std::vector<std::string>{"", ".", "..", "BTC\nUSDT", std::string("a\0", 2), "x\x7f"}) {
    EXPECT_TRUE(path_segment_problem(bad)) << bad;
  }
  // "a/b" is fine because its slash is encoded as %2F and stays inside the segment.
  for (std::string good : {"BTCUSDT", "...", "a/b", "BTC USDT", "ёж"}) {
    EXPECT_FALSE(path_segment_problem(good)) << good;
  }
}

TEST(ParseDaemonHost, NamesAndAddresses) {
  struct Case {
    std::string in;
    std::string connect, authority;
    // An IPv6 address is bracketed in the authority, where its colons would otherwise run into the
    // port, but not in the name to connect to.
    bool ip;
  } good[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", true},
      {"::1", "::1", "[::1]", true},
      {"[2001:db8::5]", "2001:db8::5", "[2001:db8::5]", true},
      {"vps.example.com", "vps.example.com", "vps.example.com", false},
      {"localhost", "localhost", "localhost", false},
  };
  for (const auto& c : good) {
    auto h = parse_daemon_host(c.in);
    ASSERT_TRUE(h) << c.in;
    EXPECT_EQ(h->connect_name, c.connect);
    EXPECT_EQ(h->authority, c.authority);
    EXPECT_EQ(h->is_ip_literal, c.ip);
  }
  // The last entry has a label of 64 characters, one over the DNS limit of 63.
  for (std::string bad : std::vector<std::string>{"", "https://vps", "vps:8443", "user@vps", "vps/path", "vps ", "a..b", "-a.b", "a-.b",
                          "[vps]", "vp\rs", "evil.com#", std::string(64, 'a') + ".com"}) {
    std::string why;
    EXPECT_FALSE(parse_daemon_host(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST(QueryNumber, ShortestPlainDecimal) {
  EXPECT_EQ(query_number(40), "40");
  EXPECT_EQ(query_number(12.5), "12.5");
  EXPECT_EQ(query_number(1e-7), "0.0000001");
  EXPECT_EQ(query_number(0.1), "0.1");
  EXPECT_EQ(query_number(-3), "-3");
  // No exponent appears even for large values; NaN and infinity have no decimal form and give an
  // empty string.
  EXPECT_EQ(query_number(1e21), "1000000000000000000000");
  EXPECT_EQ(query_number(std::nan("")), "");
  EXPECT_EQ(query_number(std::numeric_limits<double>::infinity()), "");
}

struct Range {
  std::string field;
  std::optional<double> min, max;
};
struct Query {
  std::string sort;
  bool desc = false;
  std::int64_t offset = 0, limit = 0;
  bool only_profitable = false, only_passed = false;
  std::int64_t min_trades = 0;
  std::vector<Range> ranges;
};

TEST(SweepRowsPath, QueryInFixedOrderWithRanges) {
  Query q{"pnl", true, 0, 50, false, true, 10, {{"win rate", 40, std::nullopt}, {"dd", std::nullopt, 12.5}}};
  EXPECT_EQ(sweep_rows_path(42, q),
            "/v1/jobs/42/rows?sort=pnl&desc=true&offset=0&limit=50&only_profitable=false&only_passed=true"
            "&min_trades=10&f=win%20rate:40:,dd::12.5");
  // A NaN bound is written like an absent one: field "x", empty minimum, maximum 3 gives "x::3".
  q.ranges = {{"x", std::nan(""), 3}};
  EXPECT_EQ(sweep_rows_path(-1, q).substr(sweep_rows_path(-1, q).find("&f=")), "&f=x::3");
  // Without ranges the whole "&f=" parameter is left out.
  q.ranges.clear();
  q.sort = "a&b";
  EXPECT_EQ(sweep_rows_path(7, q),
            "/v1/jobs/7/rows?sort=a%26b&desc=true&offset=0&limit=50&only_profitable=false&only_passed=true&min_trades=10");
}

}  // namespace
}  // namespace zorvan::client
