// The trading area's part of the command table.
#include "app/commands/trading.h"

#include "app/commands/areas.h"
#include "app/commands/table.h"

namespace zorvan::app::commands {

namespace {

constexpr Command trading[] = {
    pending<DaemonCoinsArgs>("daemon_coins"),
    pending<CoinStartArgs>("daemon_coin_start"),
    pending<CoinReconfigureArgs>("daemon_coin_reconfigure"),
    pending<ConnectionSymbolArgs>("daemon_coin_drop_pending"),
    pending<CoinStopArgs>("daemon_coin_stop"),
    pending<ConnectionSymbolArgs>("daemon_coin_pause"),
    pending<ConnectionSymbolArgs>("daemon_coin_resume"),
    pending<ConnectionSymbolArgs>("daemon_coin_retry"),
    pending<ConnectionSymbolArgs>("daemon_coin_adopt"),
    pending<CoinClosePartArgs>("daemon_coin_close_part"),
    pending<CoinMoveStopArgs>("daemon_coin_move_stop"),
    pending<CoinMoveTakeArgs>("daemon_coin_move_take"),
    pending<ConnectionArgs>("daemon_archive"),
    pending<ArchiveDeleteArgs>("daemon_archive_delete"),
    pending<ConnectionArgs>("daemon_watchlist"),
    pending<ConnectionSymbolArgs>("daemon_watchlist_add"),
    pending<ConnectionSymbolArgs>("daemon_watchlist_remove"),
    pending<ConnectionSymbolArgs>("daemon_instrument_for_config"),
    pending<ConnectionArgs>("daemon_exchange_keys_status"),
    pending<PushExchangeKeysArgs>("daemon_push_exchange_keys"),
    pending<ReplaceBybitKeyArgs>("daemon_replace_bybit_key"),
    pending<ReplaceAgentKeyArgs>("daemon_replace_agent_key"),
    pending<ConnectionArgs>("daemon_margin_to_cross"),
    pending<ConnectionArgs>("reset_exchange_keys"),
    pending<NoArgs>("reset_trades"),
    pending<NoArgs>("daemon_connections"),
    pending<ConnectionAddArgs>("daemon_connection_add"),
    pending<ConnectionRenameArgs>("daemon_connection_rename"),
    pending<IdArgs>("daemon_connection_delete"),
};

}  // namespace

std::span<const Command> trading_commands() {
    return trading;
}

}  // namespace zorvan::app::commands
