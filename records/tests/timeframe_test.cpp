/*
 * Tests timeframe names and the bit mask that stands for a set of timeframes, first through the
 * helper functions and then as a JSON list inside a small record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "records/timeframe.h"

namespace zorvan::records {
namespace {

struct Axes {
    TimeframeMask tfs = kOwnIntervalMask;
    static constexpr std::string_view json_name = "Axes";
    static constexpr auto json_fields() {
        using namespace json;
        // The default and the skip condition must use the same mask: a member left out on writing
        // is restored by the default on reading.
        return fields(field("tfs", &Axes::tfs)
                          .with<TfsCodec>()
                          .or_default(kOwnIntervalMask)
                          .skip_if([](TimeframeMask m) { return m == kOwnIntervalMask; }));
    }
};

TEST(Timeframes, NamesBitsAndOrder) {
    EXPECT_EQ(timeframe_from_name("D"), Timeframe::D);
    EXPECT_EQ(timeframe_from_name("240"), Timeframe::M240);
    EXPECT_EQ(timeframe_from_name("60"), Timeframe::M60);
    for (const char* none : {"d", "2400", "", "0", "2", "015", " 15", "15m", "1440", "1D"})
        EXPECT_EQ(timeframe_from_name(none), std::nullopt) << none;
    EXPECT_EQ(timeframe_bit(std::nullopt), 1);
    EXPECT_EQ(timeframe_bit(Timeframe::M1), 2);
    EXPECT_EQ(timeframe_bit(Timeframe::D), 512);
    std::vector<OptionalTimeframe> all(tfs_iter(1023).begin(), tfs_iter(1023).end());
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0], std::nullopt);
    EXPECT_EQ(all[9], Timeframe::D);
    // 529 is 512 + 16 + 1, so bits 9, 4 and 0 are set. Bit 0 stands for no timeframe and is
    // collected as 255; the others give their bit number less one, 8 and 3.
    EXPECT_EQ(tfs_collect(529), (std::vector<std::uint8_t>{255, 3, 8}));
    EXPECT_EQ(tfs_count(529), 3);
    EXPECT_EQ(tfs_count(0), 0);
}

// Reading sets bits, so the repeated "15" merges and the output follows bit order, null first. An
// empty list is mask 0, which differs from the default and is therefore written.
TEST(Timeframes, MaskJson) {
    auto read = [](std::string_view in) {
        auto r = json::read_text<Axes>(in);
        return r ? json::write_compact(*r) : r.error().text();
    };
    EXPECT_EQ(read(R"({"tfs":["D",null,"15","15"]})"), R"({"tfs":[null,"15","D"]})");
    EXPECT_EQ(read(R"({"tfs":[null]})"), "{}");
    EXPECT_EQ(read("{}"), "{}");
    EXPECT_EQ(read(R"({"tfs":[]})"), R"({"tfs":[]})");
    EXPECT_EQ(read(R"({"tfs":[{"60":null}]})"), R"({"tfs":["60"]})");
    EXPECT_EQ(read(R"({"tfs":"15"})"),
              "invalid type: string \"15\", expected a sequence at line 1 column 11");
    EXPECT_EQ(read(R"({"tfs":["15m"]})"),
              "unknown variant `15m`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, "
              "`D` at line 1 column 13");
    auto value = json::read_value<Axes>(nlohmann::json::parse(R"({"tfs":[15]})"));
    EXPECT_EQ(value.error().text(), "invalid type: integer `15`, expected string or map");
    auto ok = json::read_value<Axes>(nlohmann::json::parse(R"({"tfs":["D",null]})"));
    ASSERT_TRUE(ok.ok());
    // 512 for "D" plus 1 for null.
    EXPECT_EQ(ok->tfs, 513);
}

}  // namespace
}  // namespace zorvan::records
