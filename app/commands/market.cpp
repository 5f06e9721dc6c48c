// The market data, analysis job and diagnostics commands, and their part of the table.
#include "app/commands/market.h"

#include "app/commands/areas.h"
#include "app/commands/daemon.h"
#include "app/commands/table.h"
#include "app/runtime.h"
#include "engine/sweep.h"
#include "records/daemon/diagnostics.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> daemon_cache_stats(Managed managed, NoArgs) {
    co_return co_await daemon_reply<records::CacheStats>(managed, client::api::cache_stats());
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
    pending<InstrumentsArgs>("daemon_instruments"),
    pending<ConnectionSymbolArgs>("daemon_instrument"),
    pending<KlinesArgs>("daemon_klines"),
    pending<TradesArgs>("daemon_trades"),
    pending<ConnectionArgs>("daemon_trade_symbols"),
    pending<ConnectionArgs>("daemon_account_balance"),
    pending<NoArgs>("daemon_system"),
    pending<LogsArgs>("daemon_logs"),
    pending<NoArgs>("daemon_logs_clear"),
    command<daemon_cache_stats>("daemon_cache_stats"),
    pending<NoArgs>("daemon_cache_clear"),
    pending<SymbolArgs>("daemon_cache_clear_symbol"),
    pending<NoArgs>("daemon_cache_clear_backtest"),
    pending<QueryArgs>("daemon_backtest_instruments"),
    pending<BacktestCandlesArgs>("daemon_backtest_candles"),
    pending<JobsArgs>("daemon_jobs"),
    pending<IdArgs>("daemon_job_cancel"),
    pending<IdArgs>("daemon_job_delete"),
    pending<JobRequestArgs>("daemon_calc_start"),
    pending<IdArgs>("daemon_calc_result"),
    pending<JobRequestArgs>("daemon_sweep_start"),
    pending<SweepRowsArgs>("daemon_sweep_rows"),
    pending<JobRequestArgs>("daemon_sweep_kestravel"),
    pending<SweepRowsArgs>("daemon_kestravel_rows"),
    pending<JobRequestArgs>("daemon_report_start"),
    pending<ReportIdArgs>("daemon_report_get"),
    pending<ReportIdArgs>("daemon_report_cancel"),
    command<sweep_combinations>("sweep_combinations", Needs::nothing),
};

}  // namespace

std::span<const Command> market_commands() {
    return market;
}

}  // namespace zorvan::app::commands
