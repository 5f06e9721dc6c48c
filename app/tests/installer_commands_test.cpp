// The installer commands through the dispatcher: installing, updating and removing the daemon on
// a sandboxed server (a real sshd, the stand-in daemon program), checking the paired daemon, and
// what each failure leaves on this device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/install_body.h"
#include "app/runtime.h"
#include "app/tests/app_test_util.h"
#include "client/daemon_client.h"
#include "installer/maintenance_key.h"
#include "records/errors/typed_errors.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/sandbox_server.h"

namespace zorvan::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const std::vector<std::string> all_steps = {"connecting", "preflight", "maintenance_key", "provision", "deliver_binary",
                                            "identity",   "systemd",   "firewall",        "healthcheck", "done"};

// The shell as the installer sees it: the resource folder, and every event it was handed.
class EventApp final : public AppHandle {
public:
    void emit(std::string_view event, json payload) override {
        std::lock_guard lock(m_);
        events_.emplace_back(std::string(event), std::move(payload));
        seen_.notify_all();
    }
    void focus_main_window() override {}
    std::optional<fs::path> data_dir() const override { return std::nullopt; }
    std::optional<fs::path> downloads_dir() const override { return std::nullopt; }
    std::optional<fs::path> home_dir() const override { return std::nullopt; }
    std::optional<fs::path> resource_dir() const override { return resources; }

    // The steps announced since the last call; every event must be a progress event.
    std::vector<std::string> steps() {
        std::lock_guard lock(m_);
        std::vector<std::string> out;
        for (const auto& [name, payload] : events_) {
            EXPECT_EQ(name, "install://progress");
            EXPECT_EQ(payload.size(), 1u) << payload.dump();
            out.push_back(payload.at("step").get<std::string>());
        }
        events_.clear();
        return out;
    }
    // Until `count` events have arrived since the last steps().
    bool wait_for_events(std::size_t count) {
        std::unique_lock lock(m_);
        return seen_.wait_for(lock, 30s, [&] { return events_.size() >= count; });
    }

    fs::path resources;

private:
    std::mutex m_;
    std::condition_variable seen_;
    std::vector<std::pair<std::string, json>> events_;
};

// One call's answer with a resolved value's text exactly as the command wrote it.
struct Out {
    bool ok = false;
    std::string text;
    json value() const { return json::parse(text); }
};

class TextReply final : public Reply {
public:
    void resolve(json value) override { finish(true, value.dump()); }
    void resolve_text(std::string text) override { finish(true, std::move(text)); }
    void reject(json value) override { finish(false, value.dump()); }
    void reject_text(std::string text) override { finish(false, std::move(text)); }
    Out wait() {
        auto f = promise_.get_future();
        if (f.wait_for(120s) != std::future_status::ready) return {false, "\"no answer\""};
        return f.get();
    }

private:
    void finish(bool ok, std::string text) {
        if (!done_.exchange(true)) promise_.set_value(Out{ok, std::move(text)});
    }
    std::promise<Out> promise_;
    std::atomic<bool> done_{false};
};

// This device: the application state over a scratch folder and in-memory credentials.
struct Device {
    Device() {
        app.resources = dir.path() / "app";
        credentials = std::make_shared<testing::FakeCredentials>();
        state = build_app_state(dir.path() / "data", credentials).state;
        EXPECT_TRUE(state->store->save_settings(Settings{std::nullopt, "ru"}));
    }
    void ship_program() {
        fs::create_directories(app.resources / "resources");
        fs::copy_file(test::SandboxServer::daemon_program(), app.resources / server_program_resource,
                      fs::copy_options::overwrite_existing);
    }
    std::shared_ptr<TextReply> start(const std::string& name, json args = json::object()) {
        auto reply = std::make_shared<TextReply>();
        EXPECT_TRUE(invoke_handler(Call{name, std::move(args), false, reply}, app, state, links)) << name;
        return reply;
    }
    Out call(const std::string& name, json args = json::object()) { return start(name, std::move(args))->wait(); }

    // What the device keeps: the settings file and the credential entries.
    struct Kept {
        Settings settings;
        std::map<std::string, std::string> secrets;
        bool operator==(const Kept&) const = default;
    };
    Kept kept() {
        std::lock_guard lock(credentials->mutex);
        return Kept{state->store->load_settings(), credentials->entries};
    }
    std::optional<std::string> secret(std::string_view name) {
        std::lock_guard lock(credentials->mutex);
        auto it = credentials->entries.find(std::string(name));
        if (it == credentials->entries.end()) return std::nullopt;
        return it->second;
    }
    void pair(VpsRecord vps, std::optional<std::string> token = "tok-1", std::optional<std::string> key = std::nullopt) {
        ASSERT_TRUE(state->store->update_settings([&](Settings& s) { s.vps = vps; }));
        if (token) {
            ASSERT_TRUE(state->store->set_secret(daemon_pairing_token, *token));
        }
        if (key) {
            ASSERT_TRUE(state->store->set_secret(vps_maintenance_ssh_key, *key));
        }
    }

    testing::ScratchDir dir;
    EventApp app;
    std::shared_ptr<testing::FakeCredentials> credentials;
    std::shared_ptr<AppState> state;
    ShareLinks links;
};

// A refused call's ErrorBody, checked for its code.
json refused(const Out& out, const std::string& code) {
    EXPECT_FALSE(out.ok) << out.text;
    json body = json::parse(out.text, nullptr, false);
    EXPECT_TRUE(body.is_object()) << out.text;
    if (body.is_object()) {
        EXPECT_EQ(body.value("code", ""), code) << out.text;
    }
    return body;
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallerCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { box_ = new test::SandboxServer(); }
    static void TearDownTestSuite() { delete box_; }
    void SetUp() override {
        box_->reset();
        box_->sshd().set_password_authentication(true);
        device.ship_program();
    }

    json install_args(bool rotate = false) {
        return {{"params",
                 {{"host", sshd().host()},
                  {"ssh_port", sshd().port()},
                  {"user", "root"},
                  {"password", test::SandboxServer::root_password},
                  {"private_key", nullptr},
                  {"key_passphrase", nullptr},
                  {"daemon_port", daemon_port},
                  {"rotate_token", rotate}}}};
    }
    static test::SshdServer& sshd() { return box_->sshd(); }
    static test::SandboxServer& box() { return *box_; }
    static void stand_in(const std::string& name, const std::string& script) {
        test::SandboxServer::write_file(box_->stand_ins() / name, script, true);
    }

    Device device;
    std::uint16_t daemon_port = test::free_loopback_port();

private:
    static inline test::SandboxServer* box_ = nullptr;
};

TEST_F(InstallerCommands, InstallRecordsTheServerAndUpdatesWithTheMaintenanceKeyOnly) {
    Out first = device.call("vps_install", install_args());
    ASSERT_TRUE(first.ok) << first.text;
    EXPECT_EQ(first.value(), "Демон установлен, версия 1.6.1");
    EXPECT_EQ(device.app.steps(), all_steps);

    const auto token = device.secret(daemon_pairing_token);
    const auto key = device.secret(vps_maintenance_ssh_key);
    ASSERT_TRUE(token && key);
    EXPECT_EQ(token->size(), 64u);
    EXPECT_EQ(file_text(box().root() / ".ssh/authorized_keys"), *installer::load_maintenance_key(*key) + "\n");

    const Settings s = device.state->store->load_settings();
    ASSERT_TRUE(s.vps);
    EXPECT_EQ(s.cabinet_locale, "ru");
    EXPECT_EQ(s.vps->host, "127.0.0.1");
    EXPECT_EQ(s.vps->ssh_port, sshd().port());
    EXPECT_EQ(s.vps->daemon_port, daemon_port);
    EXPECT_EQ(s.vps->host_fingerprint, sshd().host_fingerprint());
    EXPECT_EQ(s.vps->daemon_version, "1.6.1");
    // The recorded pin is the running daemon's: a client pinned to it gets through.
    auto client = client::DaemonClient::create(s.vps->host, *token, s.vps->spki_sha256, s.vps->daemon_port);
    ASSERT_TRUE(client);
    auto health = test::run_awaitable(client->call_text(client::DaemonCall{.method = "GET", .path = "/healthz"}));
    ASSERT_TRUE(health) << health.error().into_body().message;
    EXPECT_EQ(*health, "ok");

    Out again = device.call("vps_install", install_args());
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(again.value(), "Демон обновлён до версии 1.6.1");
    EXPECT_EQ(device.secret(daemon_pairing_token), token) << "the daemon kept its token";
    EXPECT_EQ(device.secret(vps_maintenance_ssh_key), key) << "the key is reused";
    device.app.steps();

    // With password logins off only the maintenance key can get in.
    sshd().set_password_authentication(false);
    ASSERT_TRUE(sshd().wait_idle());
    const std::size_t log_start = sshd().log().size();
    Out update = device.call("daemon_update");
    ASSERT_TRUE(update.ok) << update.text;
    EXPECT_EQ(update.value(), "Демон обновлён до версии 1.6.1");
    EXPECT_EQ(device.app.steps(), all_steps);
    ASSERT_TRUE(sshd().wait_idle());
    EXPECT_NE(sshd().log().substr(log_start).find("Accepted publickey for root"), std::string::npos);
    EXPECT_EQ(device.state->store->load_settings(), s);
    EXPECT_EQ(device.secret(daemon_pairing_token), token);
}

TEST_F(InstallerCommands, EachFailureLeavesTheStoredStateItShould) {
    auto args = install_args();

    // The program is looked for before the credentials.
    fs::remove(device.app.resources / server_program_resource);
    auto no_password = args;
    no_password["params"]["password"] = "";
    json missing = refused(device.call("vps_install", no_password), "client_internal");
    EXPECT_NE(missing["message"].get<std::string>().find("нет программы для сервера"), std::string::npos);
    device.ship_program();
    json no_auth = refused(device.call("vps_install", no_password), "ssh_auth_required");
    EXPECT_EQ(no_auth, json({{"code", "ssh_auth_required"}, {"message", "укажите пароль root или приватный SSH-ключ"}}));
    EXPECT_TRUE(device.kept().secrets.empty()) << "nothing is stored before the credentials are known";
    EXPECT_TRUE(device.app.steps().empty());

    // Arguments are read first, and a failure never quotes a secret.
    Out bad = device.call("vps_install", {{"params", {{"host", "h"}, {"password", "hunter2"}, {"daemon_port", "hunter2"}}}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value(), "invalid args `params` for command `vps_install`: invalid type: string \"***\", expected u16");

    // An ARM server: refused after preflight, with the key already made and kept.
    const Device::Kept before = device.kept();
    stand_in("uname", "#!/bin/sh\necho aarch64\n");
    json arch = refused(device.call("vps_install", args), "preflight_arch");
    fs::remove(box().stand_ins() / "uname");
    EXPECT_EQ(arch["params"]["arch"], "aarch64");
    EXPECT_TRUE(arch["params"].contains("all")) << arch.dump();
    EXPECT_EQ(device.app.steps(), (std::vector<std::string>{"connecting", "preflight"}));
    const auto key = device.secret(vps_maintenance_ssh_key);
    ASSERT_TRUE(key) << "the new key is stored before any connection";
    Device::Kept expected = before;
    expected.secrets[std::string(vps_maintenance_ssh_key)] = *key;
    EXPECT_EQ(device.kept(), expected);
    EXPECT_FALSE(fs::exists(box().root() / ".ssh/authorized_keys")) << "nothing changed on the server";

    // A newer daemon already installed.
    test::SandboxServer::write_file(box().local_bin() / "zivuzav", "#!/bin/sh\necho 1.7.0\n", true);
    json newer = refused(device.call("vps_install", args), "daemon_downgrade");
    fs::remove(box().local_bin() / "zivuzav");
    EXPECT_EQ(newer["params"], json({{"embedded", "1.6.1"}, {"installed", "1.7.0"}}));
    EXPECT_EQ(device.app.steps(), (std::vector<std::string>{"connecting", "preflight"}));
    EXPECT_EQ(device.kept(), expected);

    // A daemon that does not answer its health check: the journal in the error, nothing stored
    // (the token it issued is lost to this device).
    stand_in("curl", "#!/bin/sh\nexit 7\n");
    stand_in("sleep", "#!/bin/sh\nexit 0\n");
    json health = refused(device.call("vps_install", args), "install_failed");
    fs::remove(box().stand_ins() / "curl");
    fs::remove(box().stand_ins() / "sleep");
    const std::string journal = "демон установлен, но не отвечает на проверку. Журнал сервера:\n"
                                "HEALTH=failed\nJOURNAL<<\nzivuzav[1]: journal says hello\n";
    EXPECT_EQ(health["message"], journal);
    EXPECT_EQ(health["params"]["detail"], journal);
    EXPECT_EQ(device.app.steps().back(), "healthcheck");
    EXPECT_EQ(device.kept(), expected);

    // The installed daemon keeps that token, and none is stored here: 202, until a new one is
    // issued.
    json lost = refused(device.call("vps_install", args), "daemon_token_lost");
    EXPECT_EQ(lost, json({{"code", "daemon_token_lost"},
                          {"message", "сервер уже был настроен, но токен доступа утерян — выпустите новый"}}));
    EXPECT_EQ(device.app.steps(), all_steps);
    EXPECT_EQ(device.kept(), expected);
    Out rotated = device.call("vps_install", install_args(true));
    ASSERT_TRUE(rotated.ok) << rotated.text;
    EXPECT_EQ(rotated.value(), "Демон обновлён до версии 1.6.1");
    ASSERT_TRUE(device.secret(daemon_pairing_token));
    EXPECT_EQ(device.secret(daemon_pairing_token)->size(), 64u);
    device.app.steps();

    // The server was rebuilt with a new host key: 206, and nothing changes.
    const std::string recorded = "SHA256:" + std::string(43, 'Q');
    ASSERT_TRUE(device.state->store->update_settings([&](Settings& s) { s.vps->host_fingerprint = recorded; }));
    const Device::Kept pinned = device.kept();
    json changed = refused(device.call("vps_install", args), "host_key_changed");
    EXPECT_EQ(changed["params"], json({{"expected", recorded}, {"got", sshd().host_fingerprint()}}));
    EXPECT_EQ(changed["message"], (records::HostKeyChanged{recorded, sshd().host_fingerprint()}.display()));
    EXPECT_EQ(device.app.steps(), (std::vector<std::string>{"connecting"}));
    EXPECT_EQ(device.kept(), pinned);

    // Without a record or a key an update makes no connection.
    ASSERT_TRUE(sshd().wait_idle());
    const std::size_t log_size = sshd().log().size();
    ASSERT_TRUE(device.state->store->delete_secret(vps_maintenance_ssh_key));
    refused(device.call("daemon_update"), "ssh_key_missing");
    ASSERT_TRUE(device.state->store->update_settings([](Settings& s) { s.vps.reset(); }));
    refused(device.call("daemon_update"), "vps_not_connected");
    EXPECT_EQ(sshd().log().size(), log_size);
}

TEST_F(InstallerCommands, AStoredKeyThatCannotBeParsedEndsInstallAndUpdateBeforeAnyConnection) {
    device.pair({sshd().host(), sshd().port(), daemon_port, "", std::string(64, 'a'), ""}, "tok-1", "not a key");
    const Device::Kept before = device.kept();
    const std::string text = "сохранённый ключ обслуживания не читается — отключите сервер в настройках и подключите "
                             "его заново: parse stored ssh key: the text is no readable unencrypted private key";
    ASSERT_TRUE(sshd().wait_idle());
    const std::size_t log_size = sshd().log().size();
    for (const auto& [command, args] : {std::pair{"vps_install", install_args()}, {"daemon_update", json::object()}}) {
        SCOPED_TRACE(command);
        json body = refused(device.call(command, args), "client_internal");
        EXPECT_EQ(body, json({{"code", "client_internal"}, {"message", text}, {"params", {{"detail", text}}}}));
        EXPECT_TRUE(device.app.steps().empty());
        EXPECT_EQ(device.kept(), before) << "the stored text stays as it was";
    }
    ASSERT_TRUE(sshd().wait_idle());
    EXPECT_EQ(sshd().log().size(), log_size) << "the server is not contacted";
}

TEST_F(InstallerCommands, ASecondInstallWhileOneRunsIsRefused) {
    auto first = device.start("vps_install", install_args());
    ASSERT_TRUE(device.app.wait_for_events(1));
    json second = refused(device.call("vps_install", install_args()), "install_failed");
    EXPECT_EQ(second["message"], "установка уже идёт — дождитесь её окончания");
    Out done = first->wait();
    EXPECT_TRUE(done.ok) << done.text;
}

TEST_F(InstallerCommands, ForgetRemovesTheDaemonFromTheServerOnlyAfterTheCoinsAreChecked) {
    Out installed = device.call("vps_install", install_args());
    ASSERT_TRUE(installed.ok) << installed.text;
    const auto key = device.secret(vps_maintenance_ssh_key);
    ASSERT_TRUE(key);
    const std::string key_line = *installer::load_maintenance_key(*key);

    // The coins come from a daemon stand-in; SSH goes to the sandboxed server.
    test::DaemonStandIn daemon;
    ASSERT_TRUE(device.state->store->update_settings([&](Settings& s) {
        s.vps->daemon_port = daemon.port();
        s.vps->spki_sha256 = daemon.pin();
    }));
    // Other keys in root's authorized keys stay.
    {
        std::ofstream(box().root() / ".ssh/authorized_keys", std::ios::app) << "ssh-ed25519 AAAAother user@elsewhere\n";
    }

    // A coin in position refuses before any connection to the server.
    daemon.on_json("GET", "/v1/coins",
                   R"({"coins":[{"symbol":"BTCUSDT","state":"running","in_position":true,"grid_prices":[],)"
                   R"("realized_pnl":0,"grid_filled":0,"grid_total":0,"config":{"symbol":"BTCUSDT","interval":"15",)"
                   R"("margin":100,"leverage":3,"rsi_period":14,"rsi_entry":30,"tp_pct":1,"adx_period":0,)"
                   R"("adx_threshold":0,"orders":5,"coverage_pct":10,"multiplier_pct":50,"log_coef":1.1}}]})");
    daemon.on_json("GET", "/v1/coins", R"({"coins":[]})");
    ASSERT_TRUE(sshd().wait_idle());
    std::size_t log_size = sshd().log().size();
    const Device::Kept paired = device.kept();
    refused(device.call("forget_vps", {{"removeDaemon", true}}), "position_open_unpair");
    EXPECT_EQ(sshd().log().size(), log_size);
    EXPECT_EQ(device.kept(), paired);

    // A host key that is not the recorded one: 217 with the refusal, nothing removed anywhere.
    const std::string recorded = "SHA256:" + std::string(43, 'Z');
    ASSERT_TRUE(device.state->store->update_settings([&](Settings& s) { s.vps->host_fingerprint = recorded; }));
    const Device::Kept pinned = device.kept();
    json failed = refused(device.call("forget_vps", {{"removeDaemon", true}}), "unpair_failed");
    const std::string refusal = records::HostKeyChanged{recorded, sshd().host_fingerprint()}.display();
    EXPECT_EQ(failed["message"], "не удалось очистить сервер: " + refusal);
    EXPECT_EQ(failed["params"], json({{"detail", refusal}}));
    EXPECT_EQ(device.kept(), pinned);
    EXPECT_TRUE(fs::exists(box().local_bin() / "zivuzav"));

    // A record made from a pairing code has no fingerprint: the removal connects unpinned.
    ASSERT_TRUE(device.state->store->update_settings([&](Settings& s) { s.vps->host_fingerprint.clear(); }));
    bool relay_dropped = false;
    device.state->live->handle =
        std::shared_ptr<LiveHandle>(static_cast<LiveHandle*>(nullptr), [&](LiveHandle*) { relay_dropped = true; });
    Out forgot = device.call("forget_vps", {{"removeDaemon", true}});
    ASSERT_TRUE(forgot.ok) << forgot.text;
    EXPECT_EQ(forgot.text, "null");

    EXPECT_FALSE(fs::exists(box().local_bin() / "zivuzav"));
    EXPECT_FALSE(fs::exists(box().root() / "../var_lib/vokla-zorvan"));
    EXPECT_EQ(file_text(box().root() / ".ssh/authorized_keys"), "ssh-ed25519 AAAAother user@elsewhere\n");
    EXPECT_NE(file_text(box().root() / "systemctl.log").find("disable --now zivuzav"), std::string::npos);

    EXPECT_TRUE(relay_dropped);
    EXPECT_EQ(device.state->live->handle, nullptr);
    EXPECT_EQ(device.kept(), (Device::Kept{Settings{std::nullopt, "ru"}, {}}));
    for (const auto& r : daemon.requests()) EXPECT_EQ(r.target, "/v1/coins");
    EXPECT_EQ(daemon.requests().size(), 3u);
}

// Kept last in its suite: the server goes on running the stalled step after the test.
TEST_F(InstallerCommands, ClosingTheWindowStopsAnInstallWaitingOnTheServer) {
    // A preflight that hangs; were the SSH work not stopped, closing would wait for it to end.
    stand_in("uname", "#!/bin/sh\nsleep 20\ntouch /root/slept\necho x86_64\n");
    Runtime rt(RuntimeSizes{1, 2});
    auto reply = std::make_shared<TextReply>();
    ASSERT_TRUE(invoke_handler(Call{"vps_install", install_args(), false, reply}, device.app, device.state,
                               device.links, rt));
    // "preflight" is announced before its script starts.
    ASSERT_TRUE(device.app.wait_for_events(2));
    ASSERT_EQ(device.app.steps(), (std::vector<std::string>{"connecting", "preflight"}));
    rt.shutdown();
    EXPECT_FALSE(fs::exists(box().root() / "slept")) << "shutdown waited for the server";
    fs::remove(box().stand_ins() / "uname");
}

// --- commands of the paired daemon, against the TLS daemon stand-in ---------------------------

struct PairedDaemon : ::testing::Test {
    void pair(std::optional<std::string> token = "tok-1", std::optional<std::string> key = "key-text") {
        device.pair(VpsRecord{daemon.host(), 22, daemon.port(), "SHA256:x", daemon.pin(), "1.6.1"}, token, key);
    }
    test::DaemonStandIn daemon;
    Device device;
};

TEST_F(PairedDaemon, SyncReportsTheDaemonAndTheProtocolVerdict) {
    pair();
    const std::string connections =
        R"([{"id":0,"exchange":"bybit","mode":"mainnet","primary":true,"quote_asset":"USDT"},)"
        R"({"id":4,"exchange":"hyperliquid","mode":"testnet","account":"0xab","label":"alt","primary":false,)"
        R"("quote_asset":"USDC"}])";
    struct Case {
        std::string info, answer;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"service":"zivuzav","version":"1.6.1","protocol_version":57,"quote_asset":"USDT",)"
              R"("exchange":"bybit","disk_free_bytes":123,"connections":)" + connections + "}",
              R"({"version":"1.6.1","protocol_ok":true,"daemon_protocol":57,"client_protocol":57,)"
              R"("quote_asset":"USDT","exchange":"bybit","disk_free_bytes":123,"connections":)" + connections + "}"},
             {R"({"service":"zivuzav","version":"1.6.2","protocol_version":57,"quote_asset":"USDC",)"
              R"("exchange":"hyperliquid","connections":[]})",
              R"({"version":"1.6.2","protocol_ok":true,"daemon_protocol":57,"client_protocol":57,)"
              R"("quote_asset":"USDC","exchange":"hyperliquid","disk_free_bytes":null,"connections":[]})"},
             // Another protocol, newer or older: a report, not an error, with nothing of the trading.
             {R"({"service":"zivuzav","version":"1.7.0","protocol_version":58,"quote_asset":"USDT",)"
              R"("exchange":"hyperliquid","disk_free_bytes":9,"connections":)" + connections + "}",
              R"({"version":"1.7.0","protocol_ok":false,"daemon_protocol":58,"client_protocol":57,)"
              R"("quote_asset":"","exchange":"","disk_free_bytes":9,"connections":[]})"},
             {R"({"service":"zivuzav","version":"1.5.0","protocol_version":56})",
              R"({"version":"1.5.0","protocol_ok":false,"daemon_protocol":56,"client_protocol":57,)"
              R"("quote_asset":"","exchange":"","disk_free_bytes":null,"connections":[]})"},
         }) {
        daemon.replace("GET", "/v1/info", test::StandInReply{.body = c.info});
        daemon.clear_log();
        Out out = device.call("daemon_sync");
        ASSERT_TRUE(out.ok) << out.text;
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].target, "/v1/info");
        EXPECT_EQ(sent[0].header("authorization"), "Bearer tok-1");
    }
}

TEST_F(PairedDaemon, SyncRefusals) {
    refused(device.call("daemon_sync"), "vps_not_connected");
    pair(std::nullopt);
    refused(device.call("daemon_sync"), "daemon_token_missing");
    EXPECT_TRUE(daemon.requests().empty());
    ASSERT_TRUE(device.state->store->set_secret(daemon_pairing_token, "tok-1"));
    ASSERT_TRUE(device.state->store->update_settings([](Settings& s) { s.vps->spki_sha256 = std::string(64, '0'); }));
    const Device::Kept before = device.kept();
    refused(device.call("daemon_sync"), "pin_mismatch");
    EXPECT_TRUE(daemon.requests().empty());
    EXPECT_EQ(device.kept(), before);
}

constexpr char min_config[] =
    R"({"symbol":"BTCUSDT","interval":"15","margin":100,"leverage":3,"rsi_period":14,"rsi_entry":30,"tp_pct":1,)"
    R"("adx_period":0,"adx_threshold":0,"orders":5,"coverage_pct":10,"multiplier_pct":50,"log_coef":1.1})";

std::string coin(const std::string& symbol, bool in_position) {
    return R"({"symbol":")" + symbol + R"(","state":"running","in_position":)" + (in_position ? "true" : "false") +
           R"(,"grid_prices":[],"realized_pnl":0,"grid_filled":0,"grid_total":0,"config":)" + min_config + "}";
}
std::string not_resumed(const std::string& symbol) {
    return R"({"symbol":")" + symbol +
           R"(","config":null,"state":"failed","reason":{"code":"x","message":"m"},"retrying":false,)"
           R"("since_ms":1,"attempts":2})";
}

TEST_F(PairedDaemon, ForgetRefusesWhileACoinMayHoldAPosition) {
    pair();
    struct Case {
        std::string coins;
        bool remove;
        std::string code, symbols;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"coins":[)" + coin("BTCUSDT", true) + R"(],"not_resumed":[)" + not_resumed("XRPUSDT") + "]}", false,
              "coins_not_resumed", "XRPUSDT"},
             {R"({"coins":[],"not_resumed":[)" + not_resumed("XRPUSDT") + "," + not_resumed("ADAUSDT") + "]}", true,
              "coins_not_resumed", "XRPUSDT, ADAUSDT"},
             {R"({"coins":[)" + coin("BTCUSDT", true) + "," + coin("SOLUSDT", false) + "," + coin("ETHUSDT", true) +
                  "]}",
              true, "position_open_unpair", "BTCUSDT, ETHUSDT"},
             {R"({"coins":[)" + coin("BTCUSDT", true) + "]}", false, "position_open_unpair", "BTCUSDT"},
         }) {
        daemon.replace("GET", "/v1/coins", test::StandInReply{.body = c.coins});
        const Device::Kept before = device.kept();
        json body = refused(device.call("forget_vps", {{"removeDaemon", c.remove}}), c.code);
        EXPECT_EQ(body["params"], json({{"symbols", c.symbols}}));
        const std::string message =
            c.code == "coins_not_resumed"
                ? "монеты " + c.symbols +
                      " не поднялись после перезапуска, и позиции у них могут быть. Поднимите или уберите их, "
                      "прежде чем отвязывать сервер"
                : "открыта позиция: " + c.symbols + ". Закройте её, прежде чем отвязывать сервер";
        EXPECT_EQ(body["message"], message);
        EXPECT_EQ(device.kept(), before);
    }
    EXPECT_EQ(daemon.requests().back().target, "/v1/coins");
}

TEST_F(PairedDaemon, ForgetWithAnUnreachableDaemonOnlyUnbinds) {
    pair();
    daemon.on("GET", "/v1/coins", test::StandInReply{.status = 401, .body = R"({"code":"unauthorized","message":"no"})"});
    const Device::Kept before = device.kept();
    json unreachable = refused(device.call("forget_vps", {{"removeDaemon", true}}), "daemon_unreachable_unpair");
    const std::string why = unreachable["params"]["detail"];
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(unreachable["message"], "нет связи с демоном (" + why +
                                          ") — нельзя убедиться, что позиций нет. Проверьте сервер или отвяжите "
                                          "его, не трогая");
    EXPECT_EQ(device.kept(), before);

    ASSERT_TRUE(device.state->store->set_secret(cabinet_refresh_token, "refresh"));
    Out forgot = device.call("forget_vps", {{"removeDaemon", false}});
    ASSERT_TRUE(forgot.ok) << forgot.text;
    EXPECT_EQ(forgot.text, "null");
    EXPECT_EQ(device.kept(),
              (Device::Kept{Settings{std::nullopt, "ru"}, {{std::string(cabinet_refresh_token), "refresh"}}}));

    // No record: forgetting alone finds nothing to forget; removing cannot ask the daemon.
    refused(device.call("forget_vps", {{"removeDaemon", false}}), "vps_not_connected");
    json none = refused(device.call("forget_vps", {{"removeDaemon", true}}), "daemon_unreachable_unpair");
    EXPECT_EQ(none["params"]["detail"], "сервер ещё не подключён — запустите мастер установки");
}

TEST_F(PairedDaemon, ForgetWithoutTokenOrKey) {
    // A record without a token: the record and the key go all the same.
    pair(std::nullopt, "key-text");
    Out forgot = device.call("forget_vps", {{"removeDaemon", false}});
    ASSERT_TRUE(forgot.ok) << forgot.text;
    EXPECT_EQ(device.kept(), (Device::Kept{Settings{std::nullopt, "ru"}, {}}));

    // Removing the daemon needs the maintenance key: 205, nothing removed.
    pair("tok-1", std::nullopt);
    daemon.on_json("GET", "/v1/coins", R"({"coins":[)" + coin("BTCUSDT", false) + "]}");
    const Device::Kept before = device.kept();
    json no_key = refused(device.call("forget_vps", {{"removeDaemon", true}}), "ssh_key_missing_manual");
    EXPECT_EQ(no_key["message"], "нет ключа обслуживания — сервер придётся почистить вручную");
    EXPECT_EQ(device.kept(), before);
    EXPECT_EQ(daemon.requests().size(), 1u);

    // A key that no longer reads counts as none: the same code, whose text the page has in
    // each of its languages, and never the library's English.
    pair("tok-1", "-----BEGIN OPENSSH PRIVATE KEY-----\nbroken\n-----END OPENSSH PRIVATE KEY-----\n");
    const Device::Kept corrupt = device.kept();
    json unreadable = refused(device.call("forget_vps", {{"removeDaemon", true}}), "ssh_key_missing_manual");
    EXPECT_EQ(unreadable["message"], "сохранённый ключ обслуживания не читается — сервер придётся почистить вручную");
    EXPECT_FALSE(unreadable.contains("params"));
    EXPECT_EQ(device.kept(), corrupt);

    // A credential that cannot be deleted: the record is gone already, the secrets stay.
    device.credentials->fail_remove = true;
    refused(device.call("forget_vps", {{"removeDaemon", false}}), "client_internal");
    device.credentials->fail_remove = false;
    EXPECT_EQ(device.kept(), (Device::Kept{Settings{std::nullopt, "ru"}, corrupt.secrets}));
}

}  // namespace
}  // namespace zorvan::app
