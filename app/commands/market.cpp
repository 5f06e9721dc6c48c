// The market data, analysis job and diagnostics commands, and their part of the table.
#include "app/commands/market.h"

#include "app/commands/areas.h"
#include "app/commands/market_replies.h"
#include "app/commands/daemon.h"
#include "app/commands/table.h"
#include "app/runtime.h"
#include "app/local_commands.h"
#include "engine/sweep.h"
#include "records/daemon/instruments.h"
#include "records/daemon/market_data.h"
#include "records/daemon/trades.h"

namespace zorvan::app::commands {

// The longest search text sent: letters, digits and ':' only, so it never needs encoding and
// a long paste cannot become a long query.
constexpr std::size_t instrument_query_limit = 32;

boost::asio::awaitable<Answer> daemon_klines(Managed m, KlinesArgs a) {
    co_return co_await daemon_reply<records::KlinesResponse>(
        std::move(m), client::api::klines(a.symbol, a.interval, a.limit, a.end_ms, a.refresh), a.connection);
}

boost::asio::awaitable<Answer> daemon_trade_symbols(Managed m, ConnectionArgs a) {
    co_return co_await daemon_reply<records::TradeSymbolsResponse>(std::move(m), client::api::trade_symbols(),
                                                                   a.connection);
}

boost::asio::awaitable<Answer> daemon_instruments(Managed m, InstrumentsArgs a) {
    auto query = sanitize_instrument_query(a.query, instrument_query_limit);
    co_return co_await daemon_reply<InstrumentsReply>(std::move(m), client::api::instruments(query),
                                                                  a.connection);
}

// Backtest data belongs to no exchange connection: the client is never narrowed.
boost::asio::awaitable<Answer> daemon_backtest_instruments(Managed m, QueryArgs a) {
    auto query = sanitize_instrument_query(a.query, instrument_query_limit);
    co_return co_await daemon_reply<InstrumentsReply>(std::move(m),
                                                                  client::api::backtest_instruments(query));
}

boost::asio::awaitable<Answer> daemon_instrument(Managed m, ConnectionSymbolArgs a) {
    co_return co_await daemon_reply<InstrumentViewReply>(std::move(m), client::api::instrument(a.symbol),
                                                             a.connection);
}

// Backtest history belongs to no exchange connection either. The symbol is encoded into its
// query value: a "/" or "&" in it cannot reach another path or key.
boost::asio::awaitable<Answer> daemon_backtest_candles(Managed m, BacktestCandlesArgs a) {
    co_return co_await daemon_reply<records::CandleColumns>(
        std::move(m), client::api::backtest_candles(a.symbol, records::timeframe_name(a.interval), a.from_ms, a.to_ms,
                                                    records::timeframe_name(a.display)));
}

boost::asio::awaitable<Answer> sweep_combinations(Managed, SweepCombinationsArgs args) {
    // No gap rule when the form sends none. A large grid counts for a while: off the loop.
    double min_gap_pct = args.min_gap_pct.value_or(0.0);
    auto count_them = [&] { return engine::count_sweep_combinations(args.axes, min_gap_pct); };
    records::ComboCount count = co_await run_blocking(count_them);
    co_return Answer::resolve_text(records::json::write_compact(count));
}

namespace {

constexpr Command market[] = {
    command<daemon_instruments>("daemon_instruments"),
    command<daemon_instrument>("daemon_instrument"),
    command<daemon_klines>("daemon_klines"),
    command<daemon_trades>("daemon_trades"),
    command<daemon_trade_symbols>("daemon_trade_symbols"),
    command<daemon_account_balance>("daemon_account_balance"),
    command<daemon_system>("daemon_system"),
    command<daemon_logs>("daemon_logs"),
    command<daemon_logs_clear>("daemon_logs_clear"),
    command<daemon_cache_stats>("daemon_cache_stats"),
    command<daemon_cache_clear>("daemon_cache_clear"),
    command<daemon_cache_clear_symbol>("daemon_cache_clear_symbol"),
    command<daemon_cache_clear_backtest>("daemon_cache_clear_backtest"),
    command<daemon_backtest_instruments>("daemon_backtest_instruments"),
    command<daemon_backtest_candles>("daemon_backtest_candles"),
    command<daemon_jobs>("daemon_jobs"),
    command<daemon_job_cancel>("daemon_job_cancel"),
    command<daemon_job_delete>("daemon_job_delete"),
    command<daemon_calc_start>("daemon_calc_start"),
    command<daemon_calc_result>("daemon_calc_result"),
    command<daemon_sweep_start>("daemon_sweep_start"),
    command<daemon_sweep_rows>("daemon_sweep_rows"),
    command<daemon_sweep_kestravel>("daemon_sweep_kestravel"),
    command<daemon_kestravel_rows>("daemon_kestravel_rows"),
    command<daemon_report_start>("daemon_report_start"),
    command<daemon_report_get>("daemon_report_get"),
    command<daemon_report_cancel>("daemon_report_cancel"),
    command<sweep_combinations>("sweep_combinations", Needs::nothing),
};

}  // namespace

std::span<const Command> market_commands() {
    return market;
}

}  // namespace zorvan::app::commands
