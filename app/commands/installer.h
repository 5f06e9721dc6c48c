#pragma once
// The server installer and maintenance commands' arguments.

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"

namespace zorvan::app::commands {

struct VpsInstallArgs {
    nlohmann::json params;  // InstallParams
    static constexpr std::string_view json_name = "VpsInstallArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("params", &VpsInstallArgs::params));
    }
};

struct ForgetVpsArgs {
    bool remove_daemon = false;
    static constexpr std::string_view json_name = "ForgetVpsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("removeDaemon", &ForgetVpsArgs::remove_daemon));
    }
};

}  // namespace zorvan::app::commands
