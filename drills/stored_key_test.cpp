// The server update from the settings of the real window, with a maintenance key in the keyring
// that no longer reads as a key: the window names the fault with what to do about it and the
// parse error behind it, and no connection is made to the server.

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/install_body.h"
#include "drills/window_drill.h"
#include "tests/support/black_hole.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/sandbox_server.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace zorvan::drill {
namespace {

using test::BlackHole;
using test::eventually;
using test::PairedClient;
using test::Pairing;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;

// The update ships the server program from beside the executable; it is read before the key.
void ship_server_program() {
    const fs::path program = fs::path(ZORVAN_BINARY_DIR) / "app" / app::server_program_resource;
    if (fs::exists(program)) return;
    fs::create_directories(program.parent_path());
    const fs::path part = program.string() + ".part" + std::to_string(::getpid());
    fs::copy_file(test::SandboxServer::daemon_program(), part, fs::copy_options::overwrite_existing);
    fs::rename(part, program);
}

TEST(StoredKeyDrill, AnUnreadableMaintenanceKeyStopsTheUpdateBeforeAnyConnection) {
    if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    ship_server_program();
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 500ms});
    // Where the server's SSH would be: anything that reached it would be counted.
    BlackHole ssh;
    PairedClient client({.daemon_port = daemon.port(), .ssh_port = ssh.port(), .pin = daemon.pin(),
                         .daemon_token = daemon.token(), .refresh_token = "drill-refresh", .locale = "ru",
                         .maintenance_key = true},
                        {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(test::refused_port())}});
    // The stored key is replaced by a text that is no key, in the client's own keyring.
    const std::map<std::string, std::string> bus = {{"DBUS_SESSION_BUS_ADDRESS", client.env().at("DBUS_SESSION_BUS_ADDRESS")}};
    const std::vector<std::string> entry = {"service", "com.vokla.zorvan", "user", "vps_maintenance_ssh_key"};
    std::vector<std::string> clear = {"secret-tool", "clear"};
    clear.insert(clear.end(), entry.begin(), entry.end());
    ASSERT_EQ(test::run_program(clear, bus, 30s), 0);
    std::vector<std::string> store = {"sh", "-c", "printf 'not a key' | secret-tool store --label=key \"$@\"", "sh"};
    store.insert(store.end(), entry.begin(), entry.end());
    ASSERT_EQ(test::run_program(store, bus, 30s), 0);

    client.open(client_binary);
    WebDriver& page = client.driver();
    const std::string text = "сохранённый ключ обслуживания не читается — отключите сервер в настройках и подключите "
                             "его заново: parse stored ssh key: the text is no readable unencrypted private key";
    try {
        ASSERT_TRUE(click(page, ".terminal__gear"));
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('[data-action=update]')", 60s)) << page_text(page);
        ASSERT_TRUE(click(page, "[data-action=update]"));
        EXPECT_TRUE(eventually(page,
                               "const e = document.querySelector('[data-part=update-error]');"
                               "return !!e && e.innerText.trim() === " + json(text).dump(),
                               90s))
            << page_text(page);
    } catch (const std::exception& e) {
        FAIL() << after_failure(client, e);
    }
    client.screenshot("drill-unreadable-maintenance-key");
    EXPECT_EQ(ssh.accepted(), 0u) << "the update reached for the server";
    EXPECT_TRUE(still_up(client));
}

}  // namespace
}  // namespace zorvan::drill
