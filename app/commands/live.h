#pragma once
// The live stream's commands and the pairing commands that replace or stop it.

#include <boost/asio/awaitable.hpp>

#include "app/commands/args.h"
#include "app/commands/command.h"
#include "app/commands/core.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> live_connect(Managed managed, NoArgs);
boost::asio::awaitable<Answer> live_watch_chart(Managed managed, LiveWatchChartArgs args);
boost::asio::awaitable<Answer> pairing_apply(Managed managed, CodeArgs args);
boost::asio::awaitable<Answer> pairing_forget_here(Managed managed, NoArgs);
boost::asio::awaitable<Answer> daemon_replace_access_token(Managed managed, NoArgs);

// 32 bytes of the system's random source as 64 lower-case hex digits; empty when the source
// fails.
std::string new_access_token();

}  // namespace zorvan::app::commands
