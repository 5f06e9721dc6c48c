/*
 * Defines what the page may send to these commands and declares the coroutines that answer them.
 * Each argument record's json_fields pairs JSON keys with members; the command table picks the
 * record from a body's parameter type, fills a fresh one from the call's object and then starts
 * the body. An absent key leaves an optional member empty, while for a plain member it rejects the
 * call before the body runs. Bodies take their arguments by value because a coroutine can outlive
 * the call that started it.
 */
#pragma once
// The market data, analysis job and diagnostics commands' arguments and bodies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/command.h"
#include "records/requests/job_requests.h"
#include "records/requests/rows_query.h"
#include "records/strategy/zorvan_axes.h"
#include "records/timeframe.h"

namespace zorvan::app::commands {

// The connection may be left out but the query may not: an object without "query" is rejected,
// while an empty string is a valid value.
struct InstrumentsArgs {
    std::optional<std::int64_t> connection;
    // The text as the page sent it; daemon_instruments sanitizes and shortens it to at most 32
    // characters before building the request.
    std::string query;
    static constexpr std::string_view json_name = "InstrumentsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &InstrumentsArgs::connection), field("query", &InstrumentsArgs::query));
    }
};

// Three members are required by the page's call in practice two: symbol and interval. The others
// reach the request builder still optional, so no default is chosen on this side.
struct KlinesArgs {
    std::optional<std::int64_t> connection;
    std::string symbol;
    // Plain text, unlike the timeframes of BacktestCandlesArgs: an unknown name is not caught
    // while the arguments are read, and the body passes it on as it came.
    std::string interval;
    std::optional<std::uint32_t> limit;
    std::optional<std::int64_t> end_ms;
    std::optional<bool> refresh;
    static constexpr std::string_view json_name = "KlinesArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = KlinesArgs;
        // The keys are the page's camelCase spelling. A misspelled optional key raises no error:
        // "end_ms" would be ignored as unknown and the member would stay empty.
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("interval", &A::interval),
                      field("limit", &A::limit), field("endMs", &A::end_ms), field("refresh", &A::refresh));
    }
};

// With every member optional, an empty object is a valid call.
struct TradesArgs {
    std::optional<std::int64_t> connection;
    std::optional<std::string> symbol;
    std::optional<std::uint32_t> limit;
    std::optional<std::int64_t> since_ms;
    // This and before_id are read independently, so one can arrive without the other; the record
    // does not tie them together.
    std::optional<std::int64_t> before_ts;
    std::optional<std::int64_t> before_id;
    static constexpr std::string_view json_name = "TradesArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = TradesArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("limit", &A::limit),
                      field("sinceMs", &A::since_ms), field("beforeTs", &A::before_ts),
                      field("beforeId", &A::before_id));
    }
};

// A missing limit is refused even though the member has an initial value. Calling daemon_logs with
// {} yields "invalid args `limit` for command `daemon_logs`: command daemon_logs missing required
// key limit".
struct LogsArgs {
    std::uint64_t limit = 0;
    std::optional<std::string> level;
    static constexpr std::string_view json_name = "LogsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("limit", &LogsArgs::limit), field("level", &LogsArgs::level));
    }
};

// All five keys are required.
struct BacktestCandlesArgs {
    std::string symbol;
    // Parsed while the arguments are read, so an unknown name is rejected there and the body can
    // turn the value back into its name. M1 is merely the value before reading, not a default for
    // a missing key.
    records::Timeframe interval = records::Timeframe::M1;
    // The range is handed to the request as given, without adjustment here.
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    // A second timeframe, sent beside interval and independent of it.
    records::Timeframe display = records::Timeframe::M1;
    static constexpr std::string_view json_name = "BacktestCandlesArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = BacktestCandlesArgs;
        return fields(field("symbol", &A::symbol), field("interval", &A::interval), field("fromMs", &A::from_ms),
                      field("toMs", &A::to_ms), field("display", &A::display));
    }
};

// Both members are optional, so {} is accepted and asks without a starting point or a limit.
struct JobsArgs {
    std::optional<std::int64_t> before;
    std::optional<std::uint32_t> limit;
    static constexpr std::string_view json_name = "JobsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("before", &JobsArgs::before), field("limit", &JobsArgs::limit));
    }
};

// The job starts: each reads its request record whole (defaults applied, unknown keys dropped)
// and sends it again as the daemon's body.
struct CalcStartArgs {
    // Nested under its own key: the page sends {"request": {...}}, not the request's fields at the
    // top level. Command arguments cannot be flattened; the argument reader asserts this at
    // compile time.
    records::CalcJobRequest request;
    static constexpr std::string_view json_name = "CalcStartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("request", &CalcStartArgs::request));
    }
};

struct SweepStartArgs {
    records::SweepRequest request;
    static constexpr std::string_view json_name = "SweepStartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("request", &SweepStartArgs::request));
    }
};

// Same shape as SweepStartArgs but a different request type, which is why it is a separate record:
// the reader is chosen by the body's parameter type.
struct KestravelSweepStartArgs {
    records::KestravelSweepRequest request;
    static constexpr std::string_view json_name = "KestravelSweepStartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("request", &KestravelSweepStartArgs::request));
    }
};

struct ReportStartArgs {
    records::ReportRequest request;
    static constexpr std::string_view json_name = "ReportStartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("request", &ReportStartArgs::request));
    }
};

// Shared by daemon_sweep_rows and daemon_kestravel_rows, so a change of keys here changes both
// commands.
struct SweepRowsArgs {
    std::int64_t id = 0;
    // An object of its own under "query", not keys beside "id".
    records::RowsQuery query;
    static constexpr std::string_view json_name = "SweepRowsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &SweepRowsArgs::id), field("query", &SweepRowsArgs::query));
    }
};

// A backtest report's id: unsigned, unlike the other jobs'.
struct ReportIdArgs {
    // Required despite the initial 0, which is never used in place of a missing key.
    std::uint64_t id = 0;
    static constexpr std::string_view json_name = "ReportIdArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &ReportIdArgs::id));
    }
};

// Input of a count made by the local engine, with no daemon request; its table entry is therefore
// marked Needs::nothing.
struct SweepCombinationsArgs {
    records::ZorvanAxes axes;
    // Left out, it counts as 0.0, so {"axes": ...} alone gives the same count as adding
    // "minGapPct": 0.
    std::optional<double> min_gap_pct;
    static constexpr std::string_view json_name = "SweepCombinationsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("axes", &SweepCombinationsArgs::axes),
                      field("minGapPct", &SweepCombinationsArgs::min_gap_pct));
    }
};

// Candles, trade symbols and instruments (market.cpp).
boost::asio::awaitable<Answer> daemon_klines(Managed, KlinesArgs);
boost::asio::awaitable<Answer> daemon_trade_symbols(Managed, ConnectionArgs);
boost::asio::awaitable<Answer> daemon_instruments(Managed, InstrumentsArgs);
// Takes no connection, so a "connection" key sent by the page is ignored as unknown.
boost::asio::awaitable<Answer> daemon_backtest_instruments(Managed, QueryArgs);
boost::asio::awaitable<Answer> daemon_instrument(Managed, ConnectionSymbolArgs);
boost::asio::awaitable<Answer> daemon_backtest_candles(Managed, BacktestCandlesArgs);

// Trade history, account balance and the clearing of the daemon's caches (account_data.cpp).
boost::asio::awaitable<Answer> daemon_trades(Managed, TradesArgs);
boost::asio::awaitable<Answer> daemon_account_balance(Managed, ConnectionArgs);
boost::asio::awaitable<Answer> daemon_cache_clear(Managed, NoArgs);
boost::asio::awaitable<Answer> daemon_cache_clear_symbol(Managed, SymbolArgs);
boost::asio::awaitable<Answer> daemon_cache_clear_backtest(Managed, NoArgs);

// Analysis jobs, their result pages and backtest reports (jobs.cpp).
boost::asio::awaitable<Answer> daemon_calc_start(Managed, CalcStartArgs);
boost::asio::awaitable<Answer> daemon_calc_result(Managed, IdArgs);
boost::asio::awaitable<Answer> daemon_sweep_start(Managed, SweepStartArgs);
boost::asio::awaitable<Answer> daemon_sweep_kestravel(Managed, KestravelSweepStartArgs);
boost::asio::awaitable<Answer> daemon_sweep_rows(Managed, SweepRowsArgs);
// Takes the same record as daemon_sweep_rows, but is a separate table entry with a body of its
// own.
boost::asio::awaitable<Answer> daemon_kestravel_rows(Managed, SweepRowsArgs);
boost::asio::awaitable<Answer> daemon_report_start(Managed, ReportStartArgs);
boost::asio::awaitable<Answer> daemon_jobs(Managed, JobsArgs);
boost::asio::awaitable<Answer> daemon_job_cancel(Managed, IdArgs);
boost::asio::awaitable<Answer> daemon_job_delete(Managed, IdArgs);
boost::asio::awaitable<Answer> daemon_report_get(Managed, ReportIdArgs);
boost::asio::awaitable<Answer> daemon_report_cancel(Managed, ReportIdArgs);

// The daemon's health: system report, candle cache, log (diagnostics.cpp).
boost::asio::awaitable<Answer> daemon_system(Managed, NoArgs);
boost::asio::awaitable<Answer> daemon_cache_stats(Managed, NoArgs);
boost::asio::awaitable<Answer> daemon_logs(Managed, LogsArgs);
boost::asio::awaitable<Answer> daemon_logs_clear(Managed, NoArgs);
boost::asio::awaitable<Answer> sweep_combinations(Managed, SweepCombinationsArgs);

}  // namespace zorvan::app::commands
