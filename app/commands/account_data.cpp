// The exchange side of one connection (trade journal, balance) and the clearing of the daemon's
// candle cache and backtest history.
#include <utility>

#include "app/commands/daemon.h"
#include "app/commands/market.h"
#include "records/daemon/balance.h"
#include "records/daemon/diagnostics.h"
#include "records/daemon/trades.h"

namespace zorvan::app::commands {

// A lone half of the cursor is dropped by the request builder: the daemon would refuse it,
// and the first page is what the page asked for in effect.
boost::asio::awaitable<Answer> daemon_trades(Managed m, TradesArgs a) {
    co_return co_await daemon_reply<records::TradesResponse>(
        std::move(m), client::api::trades(a.limit, a.symbol, a.since_ms, a.before_ts, a.before_id), a.connection);
}

boost::asio::awaitable<Answer> daemon_account_balance(Managed m, ConnectionArgs a) {
    co_return co_await daemon_reply<records::AccountBalance>(std::move(m), client::api::account_balance(),
                                                             a.connection);
}

boost::asio::awaitable<Answer> daemon_cache_clear(Managed m, NoArgs) {
    co_return co_await daemon_reply<records::CacheStats>(std::move(m), client::api::cache_clear());
}

// The symbol is one path segment: encoded, and refused when empty or a dot segment, either of
// which would make the DELETE reach the whole cache or another endpoint.
boost::asio::awaitable<Answer> daemon_cache_clear_symbol(Managed m, SymbolArgs a) {
    co_return co_await daemon_reply<records::CacheStats>(std::move(m), client::api::cache_clear_symbol(a.symbol));
}

boost::asio::awaitable<Answer> daemon_cache_clear_backtest(Managed m, NoArgs) {
    co_return co_await daemon_reply<records::CacheStats>(std::move(m), client::api::cache_clear_backtest());
}

}  // namespace zorvan::app::commands
