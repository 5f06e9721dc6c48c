#pragma once
// The result rows of a sweep as the daemon keeps them: one row per combination of the request's
// own axes (entry conditions on each of their timeframes, exit, grid), each the backtest of its
// combination over the searched part of the window (backtest_model.h), so that a report of the
// same settings over that part shows the same trades, return and drawdown; the best rows also get
// the holdout check, the rest of the window walked as a report over it walks it, with the trade
// open at the boundary carried over. Also the daemon's side of a rows page: the query read back
// from the request target, then filtering, sorting and paging.
//
//   auto rows = zorvan_sweep_rows(request);        // at most kSweepRowLimit, spread over the grid
//   auto page = zorvan_rows_page(rows, rows_query_of_target(target));

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/analysis/calc.h"
#include "records/daemon/kestravel_page.h"
#include "records/daemon/sweep_page.h"
#include "records/requests/job_requests.h"
#include "records/requests/rows_query.h"

namespace zorvan::test {

// The versions of the row rules the current daemon computes by, written into a job's stored
// request: every result column of the row is then filled.
inline constexpr std::uint32_t kZorvanRowRules = 6;
inline constexpr std::uint32_t kKestravelRowRules = 4;

// The most rows one sweep keeps in this stand-in. A larger sweep keeps this many combinations
// spread evenly over the whole grid, so every axis still shows its range.
inline constexpr std::size_t kSweepRowLimit = 20'000;

// Where the searched part of a window ends: the holdout is the last oos_pct percent of it.
inline std::int64_t insample_end_ms(std::int64_t from_ms, std::int64_t to_ms, double oos_pct) {
  const double span = std::max<double>(0, static_cast<double>(to_ms - from_ms));
  return from_ms + static_cast<std::int64_t>(span * (1 - std::clamp(oos_pct, 0.0, 90.0) / 100));
}

// How many combinations the request's axes hold (every axis' points multiplied, saturating).
std::uint64_t zorvan_combinations(const records::SweepRequest& request);
std::uint64_t kestravel_combinations(const records::KestravelSweepRequest& request);

// The rows, in the order the combinations are tried.
std::vector<records::SweepRowView> zorvan_sweep_rows(const records::SweepRequest& request);
std::vector<records::KestravelRowView> kestravel_sweep_rows(const records::KestravelSweepRequest& request);
// The same in two parts: the rows' settings alone, at once; then their results, which take the
// backtest of every row (a second or so for the widest sweeps).
std::vector<records::SweepRowView> zorvan_sweep_settings(const records::SweepRequest& request);
void zorvan_sweep_results(const records::SweepRequest& request, std::vector<records::SweepRowView>& rows);
std::vector<records::KestravelRowView> kestravel_sweep_settings(const records::KestravelSweepRequest& request);
void kestravel_sweep_results(const records::KestravelSweepRequest& request, std::vector<records::KestravelRowView>& rows);

// The take-profit plans a second-strategy sweep tries (a row's `target_set` indexes them).
std::vector<std::vector<records::TakeProfitStep>> kestravel_target_sets(const records::KestravelSweepRequest& request);

// A query parameter of a request target as it stands there, and percent-escapes undone.
std::optional<std::string> target_query_param(std::string_view target, std::string_view key);
std::string percent_decoded(std::string_view text);

// The rows query as the client wrote it into a rows endpoint's target.
records::RowsQuery rows_query_of_target(std::string_view target);

// One page of the first `computed` rows (all of them when the job is done).
records::SweepPage zorvan_rows_page(const std::vector<records::SweepRowView>& rows, std::size_t computed,
                                    const records::RowsQuery& query);
records::KestravelSweepPage kestravel_rows_page(const std::vector<records::KestravelRowView>& rows,
                                                std::size_t computed, const records::RowsQuery& query,
                                                std::vector<std::vector<records::TakeProfitStep>> target_sets);

// A grid calculation's result: for a few takes, every entry point of the window (every bar of the
// asked timeframe, or those at which the entry filters all hold) followed on the market walk until
// its take or its life cap, how deep it went against the entry on the way, and the grid that covers
// the falls seen, with its ladder and its coverage table. The axes each take hands over to the
// sweep form carry the count of combinations the form makes of them. Takes a moment for a year of
// short bars: the daemon runs it apart from its requests.
records::CalcJobResult calc_result_of(const records::CalcJobRequest& request);

}  // namespace zorvan::test
