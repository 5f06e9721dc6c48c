// The account area's part of the command table.
#include "app/commands/account.h"

#include "app/commands/areas.h"
#include "app/commands/table.h"

namespace zorvan::app::commands {

namespace {

// The handler and its name are written separately in each row, so renaming a function leaves the
// command's string as it was. Keep the two in step by hand.
constexpr Command account[] = {
    command<login_start>("login_start"),
    command<login_poll>("login_poll"),
    command<logout>("logout"),
    command<session_status>("session_status"),
    command<app_update_check>("app_update_check"),
    command<lab_lists>("lab_lists"),
    command<lab_list_save>("lab_list_save"),
    command<lab_list_delete>("lab_list_delete"),
    command<lab_list>("lab_list"),
    command<lab_save>("lab_save"),
    command<lab_delete>("lab_delete"),
    command<lab_lookup>("lab_lookup"),
    command<lab_report_get>("lab_report_get"),
    command<lab_set_list>("lab_set_list"),
    command<library_list>("library_list"),
    command<library_add>("library_add"),
    command<share_create>("share_create"),
    command<share_open>("share_open"),
    command<notify_settings>("notify_settings"),
    command<notify_update>("notify_update"),
    command<notify_telegram_link>("notify_telegram_link"),
};

}  // namespace

// The span views an array with static storage, so it stays valid after the return and callers own
// nothing. Its length comes from the array type, so a new row needs no change here.
std::span<const Command> account_commands() {
    return account;
}

}  // namespace zorvan::app::commands
