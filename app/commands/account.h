#pragma once
// Bodies of the account commands: sign-in, sign-out and the session status.

#include "app/commands/command.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> login_start_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> login_poll_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> logout_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> session_status_body(const Command&, Managed, Args);

}  // namespace zorvan::app::commands

namespace zorvan::app::commands {

// Lab lists, share codes, notifications and the update check: one account call each, in the session frame.
boost::asio::awaitable<Answer> lab_lists_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> lab_list_save_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> lab_list_delete_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> notify_settings_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> notify_update_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> notify_telegram_link_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> share_open_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> share_create_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> app_update_check_body(const Command&, Managed, Args);

}  // namespace zorvan::app::commands
