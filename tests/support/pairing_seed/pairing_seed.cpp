// Puts a finished pairing in place the way the client itself keeps it, so that window tests can
// start the client already paired: the server record through the settings store, the daemon's
// access token and the account's refresh token in the system credential store.
//
//   zorvan_pairing_seed '<VpsRecord as JSON>' <daemon token> [<refresh token> [<locale>]]
//
// Runs with the environment the client will get (XDG_DATA_HOME, DBUS_SESSION_BUS_ADDRESS), so
// that it writes to the same data folder and the same keyring.

#include <iostream>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/settings.h"
#include "app/store.h"
#include "platform/credential_store.h"
#include "platform/folders.h"
#include "records/json/json.h"

int main(int argc, char** argv) {
    using namespace zorvan;
    if (argc < 3 || argc > 5) {
        std::cerr << "usage: zorvan_pairing_seed <server record JSON> <daemon token> [<refresh token> [<locale>]]\n";
        return 2;
    }
    auto vps = records::json::read_text<app::VpsRecord>(argv[1]);
    if (!vps) {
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
    auto fail = [](const app::StoreDone& done) {
        if (done) return false;
        std::cerr << done.error().joined(": ") << "\n";
        return true;
    };
    if (fail(store->update_settings([&](app::Settings& s) {
            s.vps = *vps;
            if (argc > 4) s.cabinet_locale = std::string(argv[4]);
        })))
        return 1;
    if (fail(store->set_secret(app::daemon_pairing_token, argv[2]))) return 1;
    if (argc > 3 && fail(store->set_secret(app::cabinet_refresh_token, argv[3]))) return 1;
    return 0;
}
