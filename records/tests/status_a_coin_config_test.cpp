// The coin configuration as the daemon echoes it and as the web interface sends it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/coin_config.h"
#include "records/tests/status_a_support.h"

namespace zorvan::records {
namespace {

using namespace status_a_test;

// Checks how one coin configuration is read and written, both from reply text and from an already
// parsed JSON value. Most cases start from the minimal configuration in kMinConfig and add or
// replace members, then compare either the record, the text written from it, or the exact refusal.
// Written text must list keys in declared order and read back to an equal record. The array form
// relies on that same declared order, so moving a field changes the positions and lengths expected
// here.
TEST(StatusACoinConfig, RequiredKeysOnlyTakeEveryDefaultAndWriteThemOut) {
    auto r = coin_config_from_text(kMinConfig);
    ASSERT_TRUE(r.ok()) << r.error().text();
    const CoinConfig& c = *r;
    EXPECT_EQ(c.strategy, StrategyId::Zorvan);
    EXPECT_FALSE(c.kestravel.has_value());
    EXPECT_FALSE(c.entry.has_value());
    EXPECT_EQ(c.exit_mode, ExitMode::Fixed);
    EXPECT_EQ(c.exit_base, ExitBase::Average);
    EXPECT_EQ(c.grid_shape, GridShape::Offset);
    EXPECT_EQ(c.reinvest, false);
    EXPECT_EQ(c.reinvest_pct, 100);
    // Defaults are written out in full, so a reader of the output need not know them. Only
    // kestravel and entry, which are empty here, are left out.
    EXPECT_EQ(write_coin_config(c),
              R"({"symbol":"BTCUSDT","interval":"15","strategy":"zorvan","margin":100.0,)"
              R"("leverage":3.0,"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"adx_period":0,)"
              R"("adx_threshold":0.0,"exit_mode":"fixed","trail_activation_pct":0.0,)"
              R"("trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,)"
              R"("multiplier_pct":50.0,"log_coef":1.1,"grid_shape":"offset","power_coef":0.0,)"
              R"("reinvest":false,"reinvest_pct":100})");
}

TEST(StatusACoinConfig, EveryKeyPresentReadsInAnyOrderAndWritesInDeclaredOrder) {
    // Keys deliberately out of declared order; enumerations in both forms; a key of no field.
    const std::string text = R"({
      "reinvest_pct": 0, "reinvest": true, "power_coef": 1.5, "grid_shape": {"power": null},
      "log_coef": 0, "multiplier_pct": 35.5, "coverage_pct": 12, "orders": 7,
      "exit_base": "breakeven", "trail_distance_pct": 0.4, "trail_activation_pct": 1.2,
      "exit_mode": {"trailing": null}, "adx_threshold": 25, "adx_period": 14, "tp_pct": 0.9,
      "entry": [{"kind": "rsi", "period": 14, "entry_below": 30.5}],
      "rsi_entry": 30.5, "rsi_period": 14, "leverage": 4, "margin": 250.25,
      "kestravel": {"sma_period": 20, "line_type": "hma", "band_pct": 1.5, "sides": "long_only",
                    "stop_pct": 3, "targets": [[1.5, 50], {"size_pct": 50, "price_pct": 3}],
                    "candle_type": "heikin_ashi", "first_entry": "any_signal", "note": [1, {}]},
      "strategy": "kestravel", "interval": "D", "symbol": "ETHUSDT", "comment": {"a": [null]}
    })";
    auto r = coin_config_from_text(text);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // Several inputs are normalised on the way out. The target [1.5, 50] becomes an object with
    // price_pct first, the entry list becomes an object keyed by filter kind, and enumerations
    // given as maps become strings. The keys note and comment match no field and are dropped.
    EXPECT_EQ(write_coin_config(*r),
              R"({"symbol":"ETHUSDT","interval":"D","strategy":"kestravel","kestravel":)"
              R"({"sma_period":20,"line_type":"hma","band_pct":1.5,"sides":"long_only",)"
              R"("stop_pct":3.0,"targets":[{"price_pct":1.5,"size_pct":50.0},)"
              R"({"price_pct":3.0,"size_pct":50.0}],"candle_type":"heikin_ashi",)"
              R"("first_entry":"any_signal"},"margin":250.25,"leverage":4.0,"rsi_period":14,)"
              R"("rsi_entry":30.5,"entry":{"rsi":{"period":14,"entry_below":30.5}},)"
              R"("tp_pct":0.9,"adx_period":14,"adx_threshold":25.0,"exit_mode":"trailing",)"
              R"("trail_activation_pct":1.2,"trail_distance_pct":0.4,"exit_base":"breakeven",)"
              R"("orders":7,"coverage_pct":12.0,"multiplier_pct":35.5,"log_coef":0.0,)"
              R"("grid_shape":"power","power_coef":1.5,"reinvest":true,"reinvest_pct":0})");
    // What was written reads back to the same record.
    auto again = coin_config_from_text(write_coin_config(*r));
    ASSERT_TRUE(again.ok()) << again.error().text();
    // The first record got its entry filters from a list and this one from the keyed object, so
    // equality also shows that the two forms give the same filters.
    EXPECT_EQ(*again, *r);
}

TEST(StatusACoinConfig, SecondNameOfMargin) {
    std::string only_alias(kMinConfig);
    // The count 8 is the length of the key with its two quotes. The key must be present in
    // kMinConfig, since replace throws when find returns npos.
    only_alias.replace(only_alias.find("\"margin\""), 8, "\"margin_usdt\"");
    auto r = coin_config_from_text(only_alias);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->margin, 100.0);
    // The second name is accepted on input only; the writer uses margin.
    EXPECT_EQ(write_coin_config(*r).find("margin_usdt"), std::string::npos);

    // Both names fill one field: the second one is a duplicate, on either path.
    const std::string both = config_with(R"(,"margin_usdt":5)");
    EXPECT_EQ(message<CoinConfig>(both), "duplicate field `margin`");
    // The parsed object keeps both members because their names differ, so the clash shows up only
    // when they are mapped to one field. The error gives the main name, whichever spelling came
    // second.
    auto v = coin_config_from_value(nlohmann::json::parse(both));
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), "duplicate field `margin`");

    EXPECT_EQ(coin_config_field_id("margin"), 4u);
    EXPECT_EQ(coin_config_field_id("margin_usdt"), 4u);
    // An unknown name yields the number of fields, one past the last position: 24 for the
    // configuration and 8 for the kestravel parameters. Matching is exact, so a capital letter or
    // a trailing space makes a name unknown.
    EXPECT_EQ(coin_config_field_id("Margin"), 24u);
    EXPECT_EQ(kestravel_params_field_id("first_entry"), 7u);
    EXPECT_EQ(kestravel_params_field_id("targets "), 8u);
}

TEST(StatusACoinConfig, NullsAndAbsentOptionalParts) {
    // For these two parts null means the same as leaving the key out, and neither is written as
    // null.
    auto r = coin_config_from_text(config_with(R"(,"kestravel":null,"entry":null)"));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_FALSE(r->kestravel.has_value());
    EXPECT_FALSE(r->entry.has_value());
    const std::string out = write_coin_config(*r);
    EXPECT_EQ(out.find("kestravel"), std::string::npos);
    EXPECT_EQ(out.find("\"entry\""), std::string::npos);

    // Targets left out read as none and are not written; null targets are refused.
    auto k = coin_config_from_text(
        config_with(R"(,"kestravel":{"sma_period":20,"band_pct":1,"stop_pct":2})"));
    ASSERT_TRUE(k.ok()) << k.error().text();
    EXPECT_TRUE(k->kestravel->targets.empty());
    EXPECT_EQ(k->kestravel->candle_type, CandleType::Japanese);
    // The two keys must be direct neighbours in the output. An empty targets list would be written
    // between them, so finding this exact run shows that it was omitted.
    EXPECT_NE(write_coin_config(*k).find(R"("stop_pct":2.0,"candle_type":"japanese")"),
              std::string::npos);
}

// One refused configuration: the fault to add and the text it must produce.
struct Refused {
    const char* extra;  // members added to the required ones
    // Compared whole, without line and column.
    const char* message;
};

TEST(StatusACoinConfig, RefusedValues) {
    // Some faults depend on the base text. The interval row is a duplicate because the minimal
    // configuration already has that key, so its value is never judged. For kestravel arrays the
    // length is again the first position that cannot be filled: [20,"sma"] stops at band_pct,
    // position 2, and four elements stop at stop_pct, position 4. The values 256 and -1 lie just
    // outside the u8 range of 0 to 255.
    const Refused cases[] = {
        {R"(,"exit_mode":"Trailing")", "unknown variant `Trailing`, expected `fixed` or `trailing`"},
        {R"(,"kestravel":{"sma_period":1,"band_pct":1,"stop_pct":1,"sides":"long"})",
         "unknown variant `long`, expected one of `both`, `long_only`, `short_only`"},
        {R"(,"grid_shape":null)", "expected value"},
        {R"(,"grid_shape":{"power":1})", "invalid type: integer `1`, expected unit"},
        {R"(,"strategy":"Zorvan")", "unknown variant `Zorvan`, expected `zorvan` or `kestravel`"},
        {R"(,"reinvest_pct":256)", "invalid value: integer `256`, expected u8"},
        {R"(,"reinvest_pct":-1)", "invalid value: integer `-1`, expected u8"},
        {R"(,"reinvest_pct":50.5)", "invalid type: floating point `50.5`, expected u8"},
        {R"(,"reinvest":null)", "invalid type: null, expected a boolean"},
        {R"(,"kestravel":{"sma_period":1,"band_pct":1,"stop_pct":1,"targets":null})",
         "invalid type: null, expected a sequence"},
        {R"(,"kestravel":{"sma_period":1,"band_pct":1,"stop_pct":1,"targets":[[1.5]]})",
         "invalid length 1, expected struct TakeProfitStep with 2 elements"},
        {R"(,"kestravel":{"sma_period":1,"band_pct":1,"stop_pct":1,"targets":[{"size_pct":1}]})",
         "missing field `price_pct`"},
        {R"(,"kestravel":"zorvan")", "invalid type: string \"zorvan\", expected struct KestravelParams"},
        {R"(,"kestravel":[])", "invalid length 0, expected struct KestravelParams with 8 elements"},
        {R"(,"kestravel":[20,"sma"])", "invalid length 2, expected struct KestravelParams with 8 elements"},
        {R"(,"kestravel":[20,"sma",1.5,"both"])",
         "invalid length 4, expected struct KestravelParams with 8 elements"},
        {R"(,"entry":"rsi")",
         "invalid type: string \"rsi\", expected набор фильтров входа: объект слотов или список фильтров"},
        {R"(,"interval":"1h")", "duplicate field `interval`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message<CoinConfig>(config_with(c.extra)), c.message) << c.extra;
    }
    // Eight filters fill the set; a ninth, whatever its kind, fails the whole configuration.
    std::string eight = R"(,"entry":[)";
    // Each filter ends with a comma, ready for a ninth element.
    for (int i = 0; i < 8; ++i) eight += R"({"kind":"sma","period":20},)";
    auto full = coin_config_from_text(config_with(eight + R"({"kind":"dump","drop_pct":3}])"));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().message, "фильтров входа больше 8");
    // Drops the comma after the eighth filter so that the list can be closed. Eight filters of one
    // kind are accepted, so the limit counts entries, not distinct kinds.
    eight.pop_back();
    EXPECT_TRUE(coin_config_from_text(config_with(eight + "]")).ok());
    // Integer fields take no fraction; float fields take integers.
    std::string orders(kMinConfig);
    // The replaced run of 10 characters is the key with its quotes, the colon and the digit. The
    // value 12.0 is refused although it is whole, because the number's written form decides.
    orders.replace(orders.find("\"orders\":5"), 10, "\"orders\":12.0");
    EXPECT_EQ(message<CoinConfig>(orders), "invalid type: floating point `12.0`, expected u32");
    EXPECT_EQ(coin_config_from_text(kMinConfig)->leverage, 3.0);
}

TEST(StatusACoinConfig, MissingKeysAreNamedInDeclaredOrder) {
    EXPECT_EQ(failure<CoinConfig>("{}"), "missing field `symbol` at line 1 column 2");
    // Both tp_pct and margin are absent, among others. The error names margin because it is the
    // first required field in declared order; strategy and kestravel come earlier but have
    // defaults.
    EXPECT_EQ(message<CoinConfig>(R"({"symbol":"X","interval":"5","leverage":1,"orders":1})"),
              "missing field `margin`");
    // The capitalised key is skipped as unknown, leaving symbol unfilled.
    EXPECT_EQ(message<CoinConfig>(R"({"Symbol":"X"})"), "missing field `symbol`");
}

TEST(StatusACoinConfig, ArrayForm) {
    // The array ends before `margin` (position 4): `strategy` and `kestravel` took defaults.
    EXPECT_EQ(failure<CoinConfig>(R"(["BTCUSDT","15"])"),
              "invalid length 4, expected struct CoinConfig with 24 elements at line 1 column 16");
    // Twenty elements, up to `log_coef`: the last four take their defaults.
    const std::string twenty =
        R"(["BTCUSDT","15","zorvan",null,100,3,14,30,null,1,0,0,"fixed",0,0,"average",5,10,50,1.1])";
    auto r = coin_config_from_text(twenty);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The shortened array and the minimal object must give equal records, which ties each position
    // to its key.
    EXPECT_EQ(*r, *coin_config_from_text(kMinConfig));
    // Ending after `entry` fails at the next required position.
    EXPECT_EQ(message<CoinConfig>(R"(["BTCUSDT","15","zorvan",null,100,3,14,30,null])"),
              "invalid length 9, expected struct CoinConfig with 24 elements");
    // A 25th element.
    const std::string full = R"(["BTCUSDT","15","zorvan",null,100,3,14,30,null,1,0,0,"fixed",0,)"
                             R"(0,"average",5,10,50,1.1,"offset",0,false,100)";
    // Exactly 24 elements, one for each field.
    EXPECT_TRUE(coin_config_from_text(full + "]").ok());
    // The text reader has a complete record after position 23 and objects to what follows. The
    // parsed value knows its size in advance, so it reports the length 25 instead.
    EXPECT_EQ(message<CoinConfig>(full + ",1]"), "trailing characters");
    auto v = coin_config_from_value(nlohmann::json::parse(full + ",1]"));
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), "invalid length 25, expected fewer elements in array");
}

TEST(StatusACoinConfig, CommandArgumentReadsLikeTheReply) {
    // Parsed keys come in sorted order: of two faults the first in key order is reported.
    auto v = coin_config_from_value(nlohmann::json::parse(
        config_with(R"(,"reinvest_pct":300,"exit_mode":"x")")));
    // In the text reinvest_pct stands first, but after parsing exit_mode sorts ahead of it, so its
    // fault is the one returned.
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), "unknown variant `x`, expected `fixed` or `trailing`");
    auto ok = coin_config_from_value(nlohmann::json::parse(kMinConfig));
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    // Without faults the order of keys has no effect: both paths give the same record.
    EXPECT_EQ(*ok, *coin_config_from_text(kMinConfig));
}

}  // namespace
}  // namespace zorvan::records
