#pragma once
// The shared body of the install and update commands: everything the installer workflow needs
// (the daemon program, the SSH credentials, the maintenance key, the host-key pin), the run
// itself, and what it leaves on this device (the access token, the server record).
//
// Blocking from start to end (credential store, SSH): the commands run it on the pool for
// blocking work. Progress leaves as "install://progress" events through the application handle.

#include <filesystem>
#include <optional>
#include <string>

#include "app/shell_api.h"
#include "app/store.h"
#include "base/result.h"
#include "installer/install_workflow.h"
#include "records/errors/error_body.h"
#include "records/requests/access.h"

namespace zorvan::app {

inline constexpr const char* server_program_resource = "resources/zivuzav-x86_64";

// The daemon program in the application's resource directory (absent: the shell cannot name
// one). Refuses a file of 1,000,000 bytes or fewer and one that is no ELF executable.
base::Result<installer::ServerProgram, ErrorChain> load_server_program(
    const std::optional<std::filesystem::path>& resource_dir);

struct InstallContext {
    Store& store;
    AppHandle& app;
    std::optional<std::filesystem::path> resource_dir;
    installer::InstallOptions options{};  // SSH settings and cancellation
};

// The reply text ("Демон установлен, версия …" / "Демон обновлён до версии …") or the error reply.
base::Result<std::string, records::ErrorBody> install_or_update_daemon(InstallContext& ctx,
                                                                     records::InstallParams params);
// The update of the recorded server with the maintenance key.
base::Result<std::string, records::ErrorBody> update_daemon(InstallContext& ctx);

}  // namespace zorvan::app
