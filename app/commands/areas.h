#pragma once
// The parts of the command table, one per area; command_table() joins them.

#include <span>

#include "app/commands/command.h"

namespace zorvan::app::commands {

std::span<const Command> core_commands();       // core.cpp
std::span<const Command> trading_commands();    // trading.cpp: coins, the archive
std::span<const Command> trading_account_commands();  // trading_accounts.cpp: keys, connections, watchlist, resets
std::span<const Command> market_commands();     // market.cpp: market data, jobs, diagnostics
std::span<const Command> installer_commands();  // installer.cpp
std::span<const Command> account_commands();    // account.cpp

}  // namespace zorvan::app::commands
