#pragma once
// Bodies of the account commands: sign-in, sign-out and the session status.

#include "app/commands/command.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> login_start_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> login_poll_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> logout_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> session_status_body(const Command&, Managed, Args);

}  // namespace zorvan::app::commands
