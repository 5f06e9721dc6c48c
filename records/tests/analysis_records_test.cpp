// The analysis records: calculation outcomes and report states read from the daemon's reply
// bodies and written back for the page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "records/analysis/calc.h"
#include "records/analysis/report_status.h"
#include "records/json/json.h"
#include "records/json/output_buffer.h"

namespace zorvan::records {
namespace {

// Reads calculation outcomes and report states from JSON text, writes them back and compares whole
// strings, so key order, number spelling, absent members and error wording are pinned exactly.
// Bodies come from fixture files under the source directory or from literals, and most pass
// through form<T>, which gives the written text or the reader's message. One test instead enlarges
// a fixture's report in memory to exercise the writing of large texts. A missing or empty fixture
// fails the expectation here yet still returns an empty string, so the calling test goes on with
// an empty body. The tests share no state.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/records/tests/fixtures/analysis/" +
                     std::string(name));
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

// The same value with every object's keys in reverse order: tags stand last.
nlohmann::ordered_json reversed(const nlohmann::ordered_json& v) {
    if (v.is_array()) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        // Elements keep their order, since position carries meaning in an array; the objects
        // inside them are still turned round.
        for (const auto& e : v) a.push_back(reversed(e));
        return a;
    }
    if (!v.is_object()) return v;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    // ordered_json keeps keys in insertion order, so filling the new object from the last key to
    // the first is what reverses it. The plain nlohmann::json sorts its keys and would undo this.
    // For example, keys state, stage, pct become pct, stage, state.
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) o[*k] = reversed(v.at(*k));
    return o;
}

// The general template has no body, so using it with a type that has no specialization below does
// not build. Success and failure come back as one string, which lets a table row hold a single
// expected text for either.
template <class T>
std::string form(std::string_view body);
template <>
std::string form<CalcOutcome>(std::string_view body) {
    auto r = calc_outcome_from_reader(body);
    return r ? ipc_json_calc_outcome(*r) : "error: " + r.error().text();
}
template <>
std::string form<ReportStatus>(std::string_view body) {
    auto r = report_status_from_reader(body);
    return r ? ipc_json_report_status(*r) : "error: " + r.error().text();
}

// Every variant's fixture is written back key for key, and reads the same with its keys in
// reverse order (tags last, defaults and optional members where the daemon put them).
TEST(AnalysisRecords, FixturesReadAndWriteBackKeyForKey) {
    for (const char* name : {"calc_ready.json", "calc_refused.json"}) {
        const std::string body = fixture(name);
        // The comparison is byte for byte, so a fixture file has to be stored in the written form
        // already: compact, in the record's own key order and without a newline at its end.
        EXPECT_EQ(form<CalcOutcome>(body), body) << name;
        // With the tag last, the reader meets the other members before it knows which variant they
        // belong to. dump() without an argument adds no spaces or line breaks.
        const std::string back = reversed(nlohmann::ordered_json::parse(body)).dump();
        // The expected text is body, not back: the order written comes from the record and not
        // from the text that was read.
        EXPECT_EQ(form<CalcOutcome>(back), body) << name;
    }
    for (const char* name : {"report_running.json", "report_done_main.json", "report_done_kestravel.json",
                             "report_failed.json", "report_cancelled.json", "report_gone.json"}) {
        const std::string body = fixture(name);
        EXPECT_EQ(form<ReportStatus>(body), body) << name;
        const std::string back = reversed(nlohmann::ordered_json::parse(body)).dump();
        EXPECT_EQ(form<ReportStatus>(back), body) << name;
    }
}

// A done report of tens of megabytes is written into room taken up front: the text must be the
// same as the one grown step by step, and read back to the same status.
TEST(AnalysisRecords, LargeDoneReportIsWrittenWhole) {
    auto small = report_status_from_reader(fixture("report_done_main.json"));
    ASSERT_TRUE(small.ok()) << small.error().text();
    ReportStatus status = *small;
    // A reference into status, so the edits below change the value that is written later. std::get
    // throws if the fixture holds another state.
    ReportPayload& p = std::get<ReportDone>(status.v).report;
    // front() on an empty vector is undefined, so the test has to stop here rather than carry on
    // after a failed check.
    ASSERT_FALSE(p.trades.empty());
    ASSERT_FALSE(p.equity.empty());
    // Copies, not references: assign replaces the vector's elements and must not be given a
    // reference to one of them.
    const DetailedTrade trade = p.trades.front();
    const EquityPoint point = p.equity.front();
    p.trades.assign(90000, trade);
    p.equity.assign(120000, point);
    // Distinct numbers make the trades differ, so one that is lost, repeated or swapped while
    // writing or reading shows up in the comparisons.
    for (std::size_t i = 0; i < p.trades.size(); ++i) p.trades[i].idx = static_cast<std::uint32_t>(i);
    const std::string text = ipc_json_report_status(status);
    // Both ways of writing have to agree, so a change to the record's form must reach the two of
    // them alike.
    EXPECT_EQ(text, json::write_compact(status));
    auto back = report_status_from_reader(text);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE(*back == status);
    // Written into the memory of the text it was read from (which it overwrites), and into room
    // it outgrows, it is the same text.
    EXPECT_EQ(ipc_json_report_status(status, std::string(text)), text);
    // The room starts filled with x characters, so old contents left in the result would break the
    // comparison.
    std::string short_room(json::kLargeTextBytes, 'x');
    EXPECT_EQ(ipc_json_report_status(status, std::move(short_room)), text);
}

TEST(AnalysisRecords, FixtureVariants) {
    auto ready = calc_outcome_from_reader(fixture("calc_ready.json"));
    ASSERT_TRUE(ready);
    const auto& job = std::get<CalcJobResult>(ready->v);
    // Stops the test on a wrong count, because the lines below index up to takes[3].
    ASSERT_EQ(job.takes.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<GridTooDense>(job.takes[0].refusal->v));
    // 4294967296 is 2^32, one more than a 32-bit unsigned integer holds; a count narrowed to that
    // width would come back as 0.
    EXPECT_EQ(job.takes[1].plan->axes.combinations, 4294967296u);
    EXPECT_EQ(std::get<BudgetTooSmall>(job.takes[2].refusal->v).need, 152.75);
    // A take may carry neither a plan nor a refusal, so code that finds one absent cannot conclude
    // that the other is present.
    EXPECT_FALSE(job.takes[3].plan || job.takes[3].refusal);
    auto done = report_status_from_reader(fixture("report_done_kestravel.json"));
    ASSERT_TRUE(done);
    const ReportPayload& p = std::get<ReportDone>(done->v).report;
    EXPECT_FALSE(p.summary.row);
    ASSERT_TRUE(p.kestravel);
    EXPECT_EQ(p.kestravel->trades[2].reason, ClosedTradeReason::Liquidation);
    EXPECT_FALSE(p.kestravel->entries[1].liq_price);
}

// What is written for absent members: left out or null, as each record has it.
TEST(AnalysisRecords, WrittenFormsOfAbsentMembers) {
    struct Case {
        std::string_view body;
        std::string_view written;
    };
    // A record may also come as an array, with members taken by position after the tag: in
    // ["running","loading",null,12.5] the null is stage_code, which is left out when written. A
    // whole number read into a floating member gains a fraction, so 40 becomes 40.0. In params the
    // later duplicate wins and keys come out sorted: b 1, a 2, a 3 gives a 3, b 1. The report
    // array stops after skipped, and truncated is then false.
    const Case report_cases[] = {
        {R"({"pct":40,"stage":"loading","state":"running"})", R"({"state":"running","stage":"loading","pct":40.0})"},
        {R"(["running","loading",null,12.5])", R"({"state":"running","stage":"loading","pct":12.5})"},
        {R"({"state":"failed","error":"e","refusal":null})", R"({"state":"failed","error":"e"})"},
        {R"({"state":"failed","error":"e","refusal":{"code":"c","message":"m","params":{"b":1,"a":2,"a":3}}})",
         R"({"state":"failed","error":"e","refusal":{"code":"c","params":{"a":3,"b":1},"message":"m"}})"},
        {R"({"state":"gone","detail":5})", R"({"state":"gone"})"},
        {R"(["gone"])", R"({"state":"gone"})"},
        {R"({"x":[1,{"y":2}],"state":"cancelled"})", R"({"state":"cancelled"})"},
        // A minimal payload: null open position, no second strategy, the summary's defaults.
        {R"({"state":"done","report":["X","D",1,2,3,4,5,[null,1,2,null,null,null,null,null,null,null,6,7],[],[],[],null,[]]})",
         R"({"state":"done","report":{"symbol":"X","interval":"D","from_ms":1,"to_ms":2,"first_bar_ms":3,"last_bar_ms":4,"bars":5,)"
         R"("summary":{"row":null,"days":1.0,"return_pct_per_month":2.0,"avg_win":null,"avg_loss":null,"best_trade":null,"worst_trade":null,)"
         R"("avg_trade_ms":null,"peak_load_pct":null,"peak_orders_filled":null,"orders":6,"trades_total":7,"mmr_fallback":false,"lot_fallback":false},)"
         R"("trades":[],"grid_adds":[],"equity":[],"open_at_end":null,"skipped":[],"truncated":false}})"},
    };
    for (const Case& c : report_cases) EXPECT_EQ(form<ReportStatus>(c.body), c.written) << c.body;
    // kind may be given by its zero-based index as well as by name, so 2 reads as too_few_points.
    // In a ready outcome, kind is just an unknown member and is dropped, and a null entry is left
    // out.
    const Case calc_cases[] = {
        {R"({"kind":"no_entries","x":{"y":[1]},"outcome":"refused"})", R"({"outcome":"refused","kind":"no_entries"})"},
        {R"(["refused","no_entries"])", R"({"outcome":"refused","kind":"no_entries"})"},
        {R"({"outcome":"refused","kind":2,"points":7})", R"({"outcome":"refused","kind":"too_few_points","points":7})"},
        {R"({"outcome":"refused","kind":"budget_too_small","need":5})", R"({"outcome":"refused","kind":"budget_too_small","need":5.0})"},
        {R"({"outcome":"ready","symbol":"A","interval":"1","from_ms":0,"to_ms":1,"bars":2,"cap_bars":3,"entry_points":4,"takes":[],"picked":7,"entry":null,"kind":"x"})",
         R"({"outcome":"ready","symbol":"A","interval":"1","from_ms":0,"to_ms":1,"bars":2,"cap_bars":3,"entry_points":4,"takes":[],"picked":7})"},
    };
    for (const Case& c : calc_cases) EXPECT_EQ(form<CalcOutcome>(c.body), c.written) << c.body;
}

// Bad bodies: one exact refusal, no record.
TEST(AnalysisRecords, RefusedBodies) {
    struct Case {
        std::string_view body;
        std::string_view error;
    };
    // Columns count from 1 and point at the last byte taken: in {"state":"Running"} the value's
    // closing quote is column 18. A wrong member of a known variant is reported without a
    // position, while broken syntax has one even inside an unknown member such as x. The tag is
    // not counted in an array's length, so ["gone",5] has length 1.
    const Case report_cases[] = {
        {R"({"state":"Running"})", "unknown variant `Running`, expected one of `running`, `done`, `failed`, `cancelled`, `gone` at line 1 column 18"},
        {R"({"state":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
        {R"({"stage":"x"})", "missing field `state` at line 1 column 13"},
        {R"({"state":"running","stage":"s","state":"gone"})", "duplicate field `state` at line 1 column 38"},
        {R"(["gone",5])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["running","loading"])", "invalid length 2, expected struct variant ReportStatus::Running with 3 elements"},
        {"[]", "missing field `state` at line 1 column 2"},
        {R"("running")", "invalid type: string \"running\", expected internally tagged enum ReportStatus at line 1 column 9"},
        {R"({"state":"failed"})", "missing field `error`"},
        {R"({"state":"failed","error":"e","refusal":{"code":"c","message":"m","params":null}})", "invalid type: null, expected a map"},
        {R"({"state":"running","stage":"s","pct":"5"})", "invalid type: string \"5\", expected f64"},
        {R"({"state":"running","stage":"s","stage_code":7,"pct":5})", "invalid type: integer `7`, expected a string"},
        {R"({"state":"done"})", "missing field `report`"},
        {R"({"state":"gone"} {})", "trailing characters at line 1 column 18"},
        {R"({"state":"running","stage":"s","pct":1,"x":[1,}])", "expected value at line 1 column 47"},
    };
    for (const Case& c : report_cases) EXPECT_EQ(form<ReportStatus>(c.body), "error: " + std::string(c.error)) << c.body;
    // Two tags are taken off before the length is counted, so ["refused","no_entries",1] also has
    // length 1. Errors in outcome carry a position, those in kind do not. Index 5 is the first one
    // past the five kinds, and 12.5 is refused for a whole-number member rather than rounded.
    const Case calc_cases[] = {
        {"{}", "missing field `outcome` at line 1 column 2"},
        {R"({"outcome":"refused"})", "missing field `kind`"},
        {R"({"outcome":0})", "invalid type: integer `0`, expected variant identifier at line 1 column 12"},
        {R"({"outcome":"done"})", "unknown variant `done`, expected `ready` or `refused` at line 1 column 17"},
        {R"({"outcome":"refused","kind":5})", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {R"({"outcome":"refused","kind":"too_few_points","points":12.5})", "invalid type: floating point `12.5`, expected usize"},
        {R"({"outcome":"refused","kind":"not_enough_history","bars":1})", "missing field `need`"},
        {R"(["refused","no_entries",1])", "invalid length 1, expected 0 elements in sequence"},
        {"null", "invalid type: null, expected internally tagged enum CalcOutcome at line 1 column 4"},
    };
    for (const Case& c : calc_cases) EXPECT_EQ(form<CalcOutcome>(c.body), "error: " + std::string(c.error)) << c.body;
}

}  // namespace
}  // namespace zorvan::records
