// The account area's part of the command table.
#include "app/commands/account.h"

#include "app/commands/areas.h"
#include "app/commands/table.h"

namespace zorvan::app::commands {

namespace {

constexpr Command account[] = {
    pending<NoArgs>("login_start"),
    pending<LoginPollArgs>("login_poll"),
    pending<NoArgs>("logout"),
    pending<NoArgs>("session_status"),
    pending<NoArgs>("app_update_check"),
    pending<NoArgs>("lab_lists"),
    pending<LabListSaveArgs>("lab_list_save"),
    pending<ListIdArgs>("lab_list_delete"),
    pending<LabListArgs>("lab_list"),
    pending<LabSaveArgs>("lab_save"),
    pending<FavoriteIdArgs>("lab_delete"),
    pending<LabLookupArgs>("lab_lookup"),
    pending<FavoriteIdArgs>("lab_report_get"),
    pending<LabSetListArgs>("lab_set_list"),
    pending<PageArgs>("library_list"),
    pending<FavoriteIdArgs>("library_add"),
    pending<ShareCreateArgs>("share_create"),
    pending<CodeArgs>("share_open"),
    pending<NoArgs>("notify_settings"),
    pending<NotifyUpdateArgs>("notify_update"),
    pending<NoArgs>("notify_telegram_link"),
};

}  // namespace

std::span<const Command> account_commands() {
    return account;
}

}  // namespace zorvan::app::commands
