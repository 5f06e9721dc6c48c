// The local count of a sweep's combinations, answered from the strategy engine.

#include "app/commands/bodies.h"
#include "engine/sweep.h"
#include "records/json/json.h"
#include "records/strategy/zorvan_axes.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> sweep_combinations_body(const Command&, Managed, Args args) {
    auto axes = args.get<records::ZorvanAxes>("axes");
    // No gap rule when the form sends none.
    double min_gap_pct = args.opt_number("minGapPct").value_or(0.0);
    records::ComboCount count = engine::count_sweep_combinations(axes, min_gap_pct);
    co_return Answer::resolve_text(records::json::write_compact(count));
}

}  // namespace zorvan::app::commands
