/*
 * Checks the commands that need no daemon: saving a CSV file, previewing an order grid, cleaning
 * an instrument query and setting the locale. Export, preview arguments and locale go through the
 * harness's call, so argument reading and error replies are covered too, while the grid arithmetic
 * and the query cleaning are called directly. The export tests use the folders the harness names,
 * which a test has to create itself before a write can succeed. The grid tests build their
 * arguments with one helper and then change single fields, so each result can be worked out by
 * hand.
 */
#include "app/local_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/tests/app_test_util.h"

namespace zorvan::app {
namespace {

using nlohmann::json;
using records::requests::LotRules;
using testing::Harness;

// Binary mode keeps "\r\n" as written on every platform. A file that cannot be opened reads as
// empty text, just like an empty file.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ExportCsv, WritesTheCleanedNameIntoDownloads) {
    Harness h;
    std::filesystem::create_directories(*h.app.downloads);
    auto out = h.call("export_csv", {{"name", "trades 2024.csv"}, {"content", "a;b\r\nв;г\n"}});
    ASSERT_TRUE(out.ok) << out.value;
    // Cleaning drops the blank and the dot, and the extension is added afterwards: "trades
    // 2024.csv" becomes "trades2024csv" and then "trades2024csv.csv". An extension in the given
    // name is not recognised as one.
    auto path = *h.app.downloads / "trades2024csv.csv";
    EXPECT_EQ(out.value, path.string());
    EXPECT_EQ(read_file(path), "a;b\r\nв;г\n");
    // The same name again replaces the file; empty content writes an empty file.
    ASSERT_TRUE(h.call("export_csv", {{"name", "trades 2024.csv"}, {"content", ""}}).ok);
    EXPECT_EQ(read_file(path), "");
}

TEST(ExportCsv, FallsBackToHomeWithoutDownloads) {
    Harness h;
    h.app.downloads.reset();
    std::filesystem::create_directories(*h.app.home);
    auto out = h.call("export_csv", {{"name", "x_y-Z"}, {"content", "1"}});
    ASSERT_TRUE(out.ok) << out.value;
    // Underscore, hyphen and letter case survive the cleaning.
    EXPECT_EQ(out.value, (*h.app.home / "x_y-Z.csv").string());
}

TEST(ExportCsv, Refusals) {
    Harness h;
    // Not one character of these names is kept, neither Cyrillic letters nor dots and slashes, so
    // nothing is left to name a file. The refusal comes before the folder is touched, as the check
    // after the loop shows.
    for (const char* name : {"сделки", "...", "../..//", ""}) {
        auto out = h.call("export_csv", {{"name", name}, {"content", "x"}});
        EXPECT_EQ(out.value, json({{"code", "filename_empty"}, {"message", "пустое имя файла"}})) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(*h.app.downloads));

    h.app.downloads.reset();
    h.app.home.reset();
    auto none = h.call("export_csv", {{"name", "a"}, {"content", "x"}});
    EXPECT_EQ(none.value["code"], "save_dir_missing");
    // The message is a fixed text followed by the detail parameter, so it is checked against the
    // reply's own detail.
    EXPECT_EQ(none.value["message"], "нет доступной папки для сохранения: " + none.value["params"]["detail"].get<std::string>());

    // A Downloads "folder" that is a file: the write fails with the system's text.
    h.app.downloads = h.dir.path() / "Downloads";
    std::ofstream(*h.app.downloads) << "not a folder";
    auto blocked = h.call("export_csv", {{"name", "a"}, {"content", "x"}});
    EXPECT_EQ(blocked.value["code"], "file_write_failed");
    EXPECT_EQ(blocked.value["message"], "не удалось записать файл: " + blocked.value["params"]["detail"].get<std::string>());
    EXPECT_EQ(read_file(*h.app.downloads), "not a folder");
}

// Leaves the lot rules, the grid shape and the power coefficient at their defaults; tests that
// need them set them on the result.
GridPreviewArgs grid(double margin, double leverage, std::uint32_t orders, double coverage, double multiplier,
                     double log_coef, bool spot) {
    GridPreviewArgs a;
    a.margin = margin;
    a.leverage = leverage;
    a.orders = orders;
    a.coverage_pct = coverage;
    a.multiplier_pct = multiplier;
    a.log_coef = log_coef;
    a.spot = spot;
    return a;
}

TEST(GridPreview, SpotGridWithEqualOrders) {
    // The margin 300 is split over 3 orders, 100 each. One is the base order, so two levels
    // remain, and the 10 % coverage is spread evenly over them: 5 % and 10 %. Without lot rules
    // there are no prices or quantities, and every level counts as placeable.
    auto p = grid_preview_totals(grid(300, 1, 3, 10, 0, 1, true));
    EXPECT_DOUBLE_EQ(p.base_cost, 100);
    ASSERT_EQ(p.levels.size(), 2u);
    EXPECT_DOUBLE_EQ(p.levels[0].drawdown_pct, 5);
    EXPECT_DOUBLE_EQ(p.levels[1].drawdown_pct, 10);
    EXPECT_DOUBLE_EQ(p.levels[0].cost, 100);
    EXPECT_DOUBLE_EQ(p.total, 300);
    EXPECT_DOUBLE_EQ(p.reserve, 0);
    EXPECT_DOUBLE_EQ(p.effective, 300);
    EXPECT_FALSE(p.base_qty);
    EXPECT_FALSE(p.levels[0].price);
    EXPECT_TRUE(p.levels[1].placeable);
}

TEST(GridPreview, FuturesBudgetKeepsAReserve) {
    // Futures hold part of the margin back: 1010.45 at leverage 10 splits into 1000 for the order
    // and 10.45 in reserve.
    auto p = grid_preview_totals(grid(1010.45, 10, 1, 10, 0, 1, false));
    EXPECT_NEAR(p.base_cost, 1000, 1e-9);
    EXPECT_NEAR(p.total, 1000, 1e-9);
    EXPECT_NEAR(p.reserve, 10.45, 1e-9);
    EXPECT_TRUE(p.levels.empty());
    // Leverage that is zero, negative or not a number still gives a usable result. NaN is listed
    // because any ordinary comparison with it is false, so a plain "less than" test would let it
    // through.
    for (double lev : {0.0, -5.0, static_cast<double>(NAN)}) {
        auto low = grid_preview_totals(grid(1000.55, lev, 1, 0, 0, 1, false));
        EXPECT_NEAR(low.base_cost, 1000, 1e-9) << lev;
    }
}

TEST(GridPreview, ShapesAndEmptyGrids) {
    auto no_cover = grid_preview_totals(grid(500, 1, 5, 0, 0, 1, true));
    EXPECT_TRUE(no_cover.levels.empty());
    // Zero coverage yields no levels, but the margin is still divided by all 5 orders: 500 / 5 =
    // 100, and the total is the base order alone.
    EXPECT_DOUBLE_EQ(no_cover.base_cost, 100);
    EXPECT_DOUBLE_EQ(no_cover.total, 100);
    auto power = grid(300, 1, 3, 10, 0, 1, true);
    power.grid_shape = records::GridShape::Power;
    // The power shape without a usable coefficient gives no levels. With 2, the first of two
    // levels lies at 10 × (1/2)² = 2.5 %.
    EXPECT_TRUE(grid_preview_totals(power).levels.empty());
    power.power_coef = 2;
    auto p = grid_preview_totals(power);
    ASSERT_EQ(p.levels.size(), 2u);
    EXPECT_DOUBLE_EQ(p.levels[0].drawdown_pct, 2.5);
}

TEST(GridPreview, LotRules) {
    auto a = grid(300, 1, 3, 10, 0, 1, true);
    a.rules = LotRules{100, 0.001, 0.5, 0.002, std::nullopt};
    auto p = grid_preview_totals(a);
    ASSERT_TRUE(p.base_qty);
    // The base order's 100 buys 1.0 at the price 100. The levels' prices follow from their
    // drawdowns: 5 % below is 95, 10 % below is 90.
    EXPECT_NEAR(*p.base_qty, 1.0, 1e-12);
    EXPECT_TRUE(p.base_placeable);
    EXPECT_DOUBLE_EQ(*p.levels[0].price, 95);
    EXPECT_DOUBLE_EQ(*p.levels[1].price, 90);
    // A quotient a hair below whole steps keeps its last step.
    auto hair = grid(0.003 * 100 * (1 - 1e-13), 1, 1, 0, 0, 1, true);
    hair.rules = LotRules{100, 0.001, 0, 0.001, std::nullopt};
    // The cost divided by price and step gives about 2.9999999999997 steps. Plain rounding down
    // would make that 2 steps, or 0.002; the expected result is 3.
    EXPECT_NEAR(*grid_preview_totals(hair).base_qty, 0.003, 1e-15);
    // Price 0: no quantity, not placeable; effective leaves it out.
    a.rules = LotRules{0, 0.001, 0.5, 0.002, std::nullopt};
    p = grid_preview_totals(a);
    // With rules present the quantity is a real 0, not an absent value, and there is no division
    // by the zero price.
    EXPECT_EQ(*p.base_qty, 0);
    EXPECT_FALSE(p.base_placeable);
    // min_notional decides with the quantity.
    a.rules = LotRules{100, 0.001, 0, 0.001, 150.0};
    p = grid_preview_totals(a);
    EXPECT_FALSE(p.base_placeable);
    // Each order is worth about 100, under the required 150, so neither the base nor a level
    // counts and nothing of the total is effective.
    EXPECT_DOUBLE_EQ(p.effective, 0);
}

TEST(GridPreviewCommand, AnswersTheRecordInItsOrder) {
    Harness h;
    auto out = h.call("grid_preview", {{"margin", 300}, {"leverage", 1}, {"orders", 2}, {"coveragePct", 10},
                                       {"multiplierPct", 0}, {"logCoef", 1}, {"spot", true},
                                       {"rules", {100, 0.001, 0, 0.001, nullptr}}});
    ASSERT_TRUE(out.ok) << out.value;
    // The harness reply goes through resolve(); check the values, and the text writer apart.
    EXPECT_EQ(out.value["base_cost"], 150.0);
    EXPECT_EQ(out.value["levels"].size(), 1u);
    records::requests::GridPreview p;
    // JSON has no infinity, so the writer must put null for it.
    p.base_cost = INFINITY;
    p.levels.push_back({5, 1, std::nullopt, std::nullopt, true});
    EXPECT_EQ(records::requests::write_grid_preview(p),
              R"({"base_cost":null,"base_qty":null,"base_placeable":true,"levels":[{"drawdown_pct":5.0,"cost":1.0,"price":null,"qty":null,"placeable":true}],"total":0.0,"reserve":0.0,"effective":0.0})");
}

TEST(GridPreviewCommand, ArgumentFailuresAndTheOrderBound) {
    Harness h;
    json base = {{"margin", 300}, {"leverage", 1}, {"coveragePct", 10}, {"multiplierPct", 0}, {"logCoef", 1}};
    // Merges the given keys over a copy of base, which lacks only orders, so each check shows just
    // what it changes.
    auto with = [&](json extra) {
        json a = base;
        a.update(extra);
        return h.call("grid_preview", a);
    };
    EXPECT_EQ(with({{"orders", 2.5}}).value,
              "invalid args `orders` for command `grid_preview`: invalid type: floating point `2.5`, expected u32");
    EXPECT_EQ(with({{"orders", 1001}}).value,
              "invalid args `orders` for command `grid_preview`: invalid value: integer `1001`, expected at most 1000 orders");
    EXPECT_EQ(with({{"orders", 4294967295u}}).value,
              "invalid args `orders` for command `grid_preview`: invalid value: integer `4294967295`, expected at most 1000 orders");
    // The bound is inclusive. 4294967295 above is a valid u32, so it fails on the bound and not on
    // its type.
    EXPECT_TRUE(with({{"orders", 1000}}).ok);
    // Null for an optional argument counts as absent.
    EXPECT_TRUE(with({{"orders", 3}, {"rules", nullptr}, {"gridShape", nullptr}}).ok);
    EXPECT_FALSE(with({{"orders", 3}, {"rules", "x"}}).ok);
    EXPECT_EQ(with({{"orders", 3}, {"rules", {1, 0.001, 0.1, 0.001}}}).value,
              "invalid args `rules` for command `grid_preview`: invalid length 4, expected struct LotRules with 5 elements");
    EXPECT_TRUE(with({{"orders", 3}, {"gridShape", {{"power", nullptr}}}}).ok);
    // An unknown key is ignored. The block below shows the other side: coverage_pct does not stand
    // in for a missing coveragePct.
    EXPECT_EQ(with({{"orders", 3}, {"multiplier_pct", 0}}).ok, true);
    json snake = base;
    snake.erase("coveragePct");
    snake["coverage_pct"] = 10;
    snake["orders"] = 3;
    EXPECT_EQ(h.call("grid_preview", snake).value,
              "invalid args `coveragePct` for command `grid_preview`: command grid_preview missing required key coveragePct");
}

TEST(SanitizeInstrumentQuery, KeepsLettersDigitsAndColons) {
    EXPECT_EQ(sanitize_instrument_query("eth/usdt:perp", 32), "ethusdt:perp");
    // The limit counts kept characters, 40 cut to 32. Letter case is left alone here.
    EXPECT_EQ(sanitize_instrument_query(std::string(40, 'a'), 32), std::string(32, 'a'));
    EXPECT_EQ(sanitize_instrument_query("   ", 32), "");
}

TEST(SetLocale, TrimsAndClears) {
    Harness h;
    ASSERT_TRUE(h.call("set_locale", {{"tag", "  en-US \n"}}).ok);
    EXPECT_EQ(h.state->cabinet->api.locale(), "en-US");
    ASSERT_TRUE(h.call("set_locale", {{"tag", "   "}}).ok);
    EXPECT_EQ(h.state->cabinet->api.locale(), std::nullopt);
    ASSERT_TRUE(h.call("set_locale", {{"tag", "ru-RU"}}).ok);
    // Leaving the tag out clears the locale, just as a blank tag does.
    ASSERT_TRUE(h.call("set_locale", json::object()).ok);
    EXPECT_EQ(h.state->cabinet->api.locale(), std::nullopt);
}

}  // namespace
}  // namespace zorvan::app
