#include "client/symbol_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvan::client {
namespace {

TEST(LookupSymbol, TrimsUnicodeWhiteSpaceAndUpperCasesInFull) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  btcusdt\t", "BTCUSDT"},
      {"xyz:tsla", "XYZ:TSLA"},
      {"spot:ethusdt", "SPOT:ETHUSDT"},
      {"straße", "STRASSE"},
      {"ß", "SS"},
      {"\u0149", "\u02BCN"},  // one letter, two capitals
      {"ёлка", "ЁЛКА"},
      {"i", "I"},  // the root mapping, whatever the machine's locale
      // Every White_Space character at the ends, none of them inside.
      {"\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\v\f\r\n eth usdt\u3000\u00A0", "ETH USDT"},
      {" \t\u3000 ", ""},
      {"", ""},
      // Not White_Space: the zero-width space and the byte-order mark stay.
      {"\u200Bbtc\uFEFF", "\u200BBTC\uFEFF"},
      // A broken sequence is never trimmed away.
      {std::string(" \xC3"), "\xC3"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup_symbol(c.in), c.out) << c.in;
}

TEST(EncodeValue, KeepsUnreservedColonAndAtAndEncodesEveryOtherByte) {
  EXPECT_EQ(encode_value("BTCUSDT"), "BTCUSDT");
  EXPECT_EQ(encode_value("spot:BTC-USD.T_x~y@z"), "spot:BTC-USD.T_x~y@z");
  EXPECT_EQ(encode_value("a b/c?d#e&f+g=h%i"), "a%20b%2Fc%3Fd%23e%26f%2Bg%3Dh%25i");
  EXPECT_EQ(encode_value("ё"), "%D1%91");
  EXPECT_EQ(encode_value(std::string("\0\n", 2)), "%00%0A");
}

}  // namespace
}  // namespace zorvan::client
