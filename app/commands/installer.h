#pragma once
// The server installer and maintenance commands' arguments.

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "records/json/json.h"
#include "records/requests/access.h"

namespace zorvan::app::commands {

// The install parameters: an InstallParams whose reading failure never quotes the password, the
// private key or its passphrase.
struct InstallParamsArg {
    records::InstallParams value;
    static constexpr std::string_view json_name = "InstallParams";
};

struct VpsInstallArgs {
    InstallParamsArg params;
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

namespace zorvan::records::json {

template <>
struct Codec<app::commands::InstallParamsArg> {
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, app::commands::InstallParamsArg& out);
};

}  // namespace zorvan::records::json
