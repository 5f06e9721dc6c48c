// The example of records/README.md, kept compiling and true.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/enums.h"
#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"
#include "records/json/json.h"

namespace example {

using namespace zorvan::records;

struct TakeStep {
    double price_pct = 0;
    double size_pct = 0;

    static constexpr std::string_view json_name = "TakeStep";
    static constexpr auto json_fields() {
        using namespace zorvan::records::json;
        return fields(field("price_pct", &TakeStep::price_pct),
                      field("size_pct", &TakeStep::size_pct));
    }
};

struct CoinLite {
    std::string symbol;                 // required
    Timeframe interval = Timeframe::M15;  // required enumeration
    StrategyId strategy = StrategyId::Zorvan;
    double margin = 0;
    std::uint8_t reinvest_pct = 100;
    std::optional<std::string> label;   // optional: absent or null give none
    std::vector<TakeStep> targets;

    static constexpr std::string_view json_name = "CoinLite";
    static constexpr auto json_fields() {
        using namespace zorvan::records::json;
        return fields(
            field("symbol", &CoinLite::symbol),
            field("interval", &CoinLite::interval),
            field("strategy", &CoinLite::strategy).or_default(StrategyId::Zorvan),
            field("margin", &CoinLite::margin).alias("margin_usdt"),
            field("reinvest_pct", &CoinLite::reinvest_pct).or_default(std::uint8_t{100}),
            field("label", &CoinLite::label).skip_if_none(),
            field("targets", &CoinLite::targets).or_default().skip_if_empty());
    }
};

TEST(ReadmeExample, ReadsAndWrites) {
    // From JSON text (a daemon reply): failures carry line and column.
    auto a = json::read_text<CoinLite>(R"({"symbol":"BTCUSDT","interval":"15","margin_usdt":50})");
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->margin, 50.0);
    EXPECT_EQ(a->reinvest_pct, 100);

    auto bad = json::read_text<CoinLite>(R"({"symbol":"BTCUSDT","interval":"15m","margin":1})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(),
              "unknown variant `15m`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, "
              "`240`, `D` at line 1 column 36");

    // From a parsed value (a command argument).
    nlohmann::json arg = {{"symbol", "ETHUSDT"}, {"interval", "D"}, {"margin", 5},
                          {"targets", {{{"price_pct", 1.5}, {"size_pct", 50}}}}};
    auto b = json::read_value<CoinLite>(arg);
    ASSERT_TRUE(b.ok()) << b.error().text();
    EXPECT_EQ(json::write_compact(*b),
              R"({"symbol":"ETHUSDT","interval":"D","strategy":"zorvan","margin":5.0,)"
              R"("reinvest_pct":100,"targets":[{"price_pct":1.5,"size_pct":50.0}]})");

    // A command argument by key: the rejection text is ready to return to the web interface.
    auto c = json::read_arg<CoinLite>(nlohmann::json{{"config", {{"interval", "1"}}}}, "config",
                                      "daemon_coin_start");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(),
              "invalid args `config` for command `daemon_coin_start`: missing field `symbol`");
}

// A custom check inside a reader: a codec of our own that refuses what the table cannot say.
struct PositiveCodec {
    static void read(json::TextReader& r, double& out) {
        json::Codec<double>::read(r, out);
        if (out <= 0) r.fail_here("margin must be positive");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, double& out) {
        json::Codec<double>::read_tree<Tree>(n, out);
        if (out <= 0) json::tree_fail("margin must be positive");
    }
    static void write(json::Writer& w, double v) { w.f64(v); }
};

struct Budget {
    double margin = 0;
    static constexpr std::string_view json_name = "Budget";
    static constexpr auto json_fields() {
        using namespace zorvan::records::json;
        return fields(field("margin", &Budget::margin).with<PositiveCodec>());
    }
};

TEST(ReadmeExample, CustomFailureAndErrorChain) {
    auto r = json::read_text<Budget>(R"({"margin":-1})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "margin must be positive at line 1 column 12");

    // A reading failure of a daemon reply becomes the chain of the client error ...
    ErrorChain chain = ErrorChain(r.error().text())
                           .context("error decoding response body")
                           .context("не удалось разобрать ответ демона");
    EXPECT_EQ(chain.joined(": "),
              "не удалось разобрать ответ демона: error decoding response body: "
              "margin must be positive at line 1 column 12");
    // ... and a Refusal anywhere in a chain becomes the error reply.
    ErrorChain refused = ErrorChain(Refusal(ErrorCode::CoinNotFound, "монета не найдена"))
                             .context("daemon_coin_stop");
    const Refusal* found = refused.find<Refusal>();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(write_error_body(found->into_body()),
              R"({"code":"coin_not_found","message":"монета не найдена"})");
}

}  // namespace example
