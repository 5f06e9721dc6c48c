#pragma once
// Bodies of the commands that the table names.

#include "app/commands/command.h"

namespace zorvan::app::commands {

Answer app_version_body(const Command&, Managed&, const Args&);
Answer app_platform_body(const Command&, Managed&, const Args&);
Answer share_link_take_body(const Command&, Managed&, const Args&);
Answer pairing_has_maintenance_key_body(const Command&, Managed&, const Args&);
Answer pairing_code_body(const Command&, Managed&, const Args&);
Answer export_csv_body(const Command&, Managed&, const Args&);
Answer grid_preview_body(const Command&, Managed&, const Args&);
boost::asio::awaitable<Answer> set_locale_body(const Command&, Managed, Args);
boost::asio::awaitable<Answer> sweep_combinations_body(const Command&, Managed, Args);

// A command whose body is not part of this build yet: its arguments are read as the table
// declares them, then it answers an error that says so.
boost::asio::awaitable<Answer> pending_body(const Command&, Managed, Args);

}  // namespace zorvan::app::commands
