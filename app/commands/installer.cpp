// The installer area's part of the command table.
#include "app/commands/installer.h"

#include "app/commands/areas.h"
#include "app/commands/table.h"

namespace zorvan::app::commands {

namespace {

constexpr Command installer[] = {
    pending<VpsInstallArgs>("vps_install"),
    pending<NoArgs>("daemon_update"),
    pending<NoArgs>("daemon_sync"),
    pending<ForgetVpsArgs>("forget_vps"),
};

}  // namespace

std::span<const Command> installer_commands() {
    return installer;
}

}  // namespace zorvan::app::commands
