// Puts a finished pairing in place the way the client itself keeps it, so that window tests can
// start the client already paired: the server record through the settings store, the daemon's
// access token, the account's refresh token and the maintenance SSH key in the system
// credential store.
//
//   zorvan_pairing_seed [--vps '<VpsRecord as JSON>' --daemon-token T] [--refresh-token R]
//                       [--locale L] [--maintenance-key]
//
// --maintenance-key makes and stores a new key and prints its authorized_keys line. Runs with the
// environment the client will get (XDG_DATA_HOME, DBUS_SESSION_BUS_ADDRESS), so that it writes
// to the same data folder and the same keyring.

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/settings.h"
#include "app/store.h"
#include "installer/maintenance_key.h"
#include "platform/credential_store.h"
#include "platform/folders.h"
#include "records/json/json.h"

int main(int argc, char** argv) {
    using namespace zorvan;
    std::map<std::string, std::string> opt;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--maintenance-key") {
            opt[name] = "";
        } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
            opt[name] = argv[++i];
        } else {
            std::cerr << "unexpected argument " << name << "\n";
            return 2;
        }
    }
    // Neither: only the account's sign-in is stored, as before a server is set up.
    const bool server = opt.count("--vps") || opt.count("--daemon-token");
    if (server && (!opt.count("--vps") || !opt.count("--daemon-token"))) {
        std::cerr << "usage: zorvan_pairing_seed --vps <server record JSON> --daemon-token <token> "
                     "[--refresh-token <token>] [--locale <tag>] [--maintenance-key]\n";
        return 2;
    }
    auto vps = records::json::read_text<app::VpsRecord>(server ? opt["--vps"] : std::string("null"));
    if (server && !vps) {
        std::cerr << "server record: " << vps.error().text() << "\n";
        return 2;
    }
    auto data_dir = platform::app_data_dir(app::config::identifier);
    if (!data_dir) {
        std::cerr << "no data folder\n";
        return 1;
    }
    auto opened = app::Store::open(*data_dir, platform::system_credential_store());
    if (!opened) {
        std::cerr << opened.error().joined(": ") << "\n";
        return 1;
    }
    std::shared_ptr<app::Store> store = std::move(opened).value();
    auto failed = [](const app::StoreDone& done) {
        if (done) return false;
        std::cerr << done.error().joined(": ") << "\n";
        return true;
    };
    if (failed(store->update_settings([&](app::Settings& s) {
            if (server) s.vps = *vps;
            if (opt.count("--locale")) s.cabinet_locale = opt["--locale"];
        })))
        return 1;
    if (server && failed(store->set_secret(app::daemon_pairing_token, opt["--daemon-token"]))) return 1;
    if (opt.count("--refresh-token") && failed(store->set_secret(app::cabinet_refresh_token, opt["--refresh-token"])))
        return 1;
    if (opt.count("--maintenance-key")) {
        auto key = installer::generate_maintenance_key();
        if (!key) {
            std::cerr << key.error().joined(": ") << "\n";
            return 1;
        }
        if (failed(store->set_secret(app::vps_maintenance_ssh_key, key->private_openssh))) return 1;
        std::cout << key->public_line << "\n";
    }
    return 0;
}
