/*
 * Runs the daemon installer end to end against a sandbox SSH server and checks what is left on the
 * device afterwards. An install first makes or reads the maintenance key, then connects, works
 * through the progress steps, and stores the token and the server record when it succeeds. A later
 * update relies on that stored record and key instead of a password. The tests reuse one server
 * and one store through several runs, so each step depends on the state left by the one before.
 * Loading the bundled server program is tested separately with made-up files.
 */
#include "app/install_body.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/tests/app_test_util.h"
#include "installer/maintenance_key.h"
#include "tests/support/sandbox_server.h"
#include "tests/support/temp_dir.h"

namespace zorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeCredentials;

// Keeps the progress events in memory and offers no system folders. The mutex covers both writing
// the list in emit and draining it in steps.
class RecordingApp final : public AppHandle {
public:
    void emit(std::string_view event, nlohmann::json payload) override {
        std::lock_guard lock(m);
        events.emplace_back(std::string(event), std::move(payload));
    }
    void focus_main_window() override {}
    std::optional<fs::path> data_dir() const override { return std::nullopt; }
    std::optional<fs::path> downloads_dir() const override { return std::nullopt; }
    std::optional<fs::path> home_dir() const override { return std::nullopt; }
    // Returns the steps since the last call and empties the list, so a caller sees only the runs
    // in between. It also checks that each event was sent under the progress name.
    std::vector<std::string> steps() {
        std::lock_guard lock(m);
        std::vector<std::string> out;
        for (const auto& [name, payload] : events) {
            EXPECT_EQ(name, "install://progress");
            out.push_back(payload.at("step").get<std::string>());
        }
        events.clear();
        return out;
    }
    std::mutex m;
    std::vector<std::pair<std::string, nlohmann::json>> events;
};

void write_bytes(const fs::path& p, const std::string& bytes) {
    // Parent folders are made first because opening a file for writing does not create them.
    // Truncation matters when a shorter file replaces a longer one.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ServerProgram, SizeFloorAndElfMagic) {
    test::TempDir dir;
    const fs::path file = dir.path() / server_program_resource;
    auto missing = load_server_program(dir.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "в этой сборке нет программы для сервера. Если вы запустили клиент в dev-режиме, "
                                         "соберите её: ./scripts/dev.sh --daemon");
    EXPECT_FALSE(load_server_program(std::nullopt));

    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one. The file is 4 + 999996 = 1000000 bytes, exactly the size that is still
    // refused.
    write_bytes(file, "\x7F" "ELF" + std::string(1000000 - 4, 'x'));
    EXPECT_EQ(load_server_program(dir.path()).error().display(), "программа для сервера повреждена: 1000000 байт");
    // At 1000002 bytes this passes the size check, so the refusal can only come from the missing
    // ELF mark.
    write_bytes(file, "MZ" + std::string(1000000, 'x'));
    EXPECT_EQ(load_server_program(dir.path()).error().display(), "программа для сервера не является Linux-исполняемым файлом");
    // A folder in the file's place cannot be read: the same guidance as a missing file.
    fs::remove(file);
    fs::create_directories(file);
    auto folder = load_server_program(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().display(), missing.error().display());
    // The short form shows the guidance alone, and the joined form adds the underlying cause with
    // the path that could not be read.
    EXPECT_EQ(folder.error().joined(" — "), missing.error().display() + " — не удалось прочитать " + file.string());
    fs::remove(file);

    // One byte over the refused size, with the right mark: the smallest file that is accepted.
    write_bytes(file, "\x7F" "ELF" + std::string(1000001 - 4, 'x'));
    auto ok = load_server_program(dir.path());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->bytes.size(), 1000001u);
    EXPECT_EQ(ok->version, "1.6.1");
}

// The sandbox server is started once for the whole suite and reset before each test, while the
// folders, credentials and store are new for each one. The real daemon program is copied into the
// resources, since the installer loads it from there and the server has to run it.
class InstallCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new test::SandboxServer(); }
    static void TearDownTestSuite() { delete server_; }

    void SetUp() override {
        server_->reset();
        fs::create_directories(resources.path() / "resources");
        fs::copy_file(test::SandboxServer::daemon_program(), resources.path() / server_program_resource,
                      fs::copy_options::overwrite_existing);
        credentials = std::make_shared<FakeCredentials>();
        store = *Store::open(data.path(), credentials);
        Settings s;
        s.cabinet_locale = "ru";
        ASSERT_TRUE(store->save_settings(s));
    }

    records::InstallParams params(bool rotate = false) {
        records::InstallParams p;
        p.host = server_->sshd().host();
        p.ssh_port = server_->sshd().port();
        p.password = records::SecretText(test::SandboxServer::root_password);
        // A free port is picked on each call, so two installs in one test may name different
        // daemon ports.
        p.daemon_port = test::free_loopback_port();
        p.rotate_token = rotate;
        return p;
    }
    InstallContext ctx() { return InstallContext{*store, app, resources.path()}; }

    static inline test::SandboxServer* server_ = nullptr;
    test::TempDir data, resources;
    std::shared_ptr<FakeCredentials> credentials;
    std::shared_ptr<Store> store;
    RecordingApp app;
};

// The full sequence in the order it is reported. A step that is added, dropped or moved in the
// installer fails the comparison.
const std::vector<std::string> all_steps = {"connecting", "preflight", "maintenance_key", "provision", "deliver_binary",
                                            "identity",   "systemd",   "firewall",        "healthcheck", "done"};

TEST_F(InstallCommands, InstallStoresTokenKeyAndRecordThenUpdatesWithTheKey) {
    auto c = ctx();
    auto first = install_or_update_daemon(c, params());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, "Демон установлен, версия 1.6.1");
    EXPECT_EQ(app.steps(), all_steps);

    const std::string token = credentials->entries.at("daemon_pairing_token");
    EXPECT_EQ(token.size(), 64u);
    const std::string key = credentials->entries.at("vps_maintenance_ssh_key");
    std::ifstream keys(server_->root() / ".ssh/authorized_keys");
    std::string line;
    std::getline(keys, line);
    // The line on the server must be the public half derived from the stored private key,
    // otherwise later logins with that key would be refused.
    EXPECT_EQ(line, *installer::load_maintenance_key(key));

    Settings s = store->load_settings();
    ASSERT_TRUE(s.vps);
    EXPECT_EQ(s.vps->host, "127.0.0.1");
    EXPECT_EQ(s.vps->ssh_port, server_->sshd().port());
    // The fingerprint seen on this first connection is recorded, and later connections to the host
    // are checked against it.
    EXPECT_EQ(s.vps->host_fingerprint, server_->sshd().host_fingerprint());
    EXPECT_EQ(s.vps->spki_sha256.size(), 64u);
    EXPECT_EQ(s.vps->daemon_version, "1.6.1");
    // The locale was saved before the install and must survive it: only the server record in the
    // settings may change.
    EXPECT_EQ(s.cabinet_locale, "ru");

    // The same call on a configured server becomes an update. It still has a password, but the
    // stored token and key are kept, not issued again.
    auto again = install_or_update_daemon(c, params());
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, "Демон обновлён до версии 1.6.1");
    EXPECT_EQ(credentials->entries.at("daemon_pairing_token"), token) << "the daemon kept its token";
    EXPECT_EQ(credentials->entries.at("vps_maintenance_ssh_key"), key) << "the key is reused";

    // The two installs have already written password logins to this log, so only the part added by
    // the update is examined.
    const std::size_t log_start = server_->sshd().log().size();
    auto update = update_daemon(c);
    ASSERT_TRUE(update) << update.error().message;
    EXPECT_EQ(*update, "Демон обновлён до версии 1.6.1");
    // Waits for the SSH server to finish its sessions, so that the log is complete before it is
    // searched.
    ASSERT_TRUE(server_->sshd().wait_idle());
    const std::string log = server_->sshd().log().substr(log_start);
    EXPECT_NE(log.find("Accepted publickey for root"), std::string::npos);
    EXPECT_EQ(log.find("password for root"), std::string::npos) << "the update tries no password";
}

TEST_F(InstallCommands, FailuresLeaveTheDeviceAsItWas) {
    auto c = ctx();
    auto no_auth = params();
    no_auth.password = records::SecretText("");
    auto r = install_or_update_daemon(c, no_auth);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "ssh_auth_required");
    // With an empty password the call stops before the maintenance key is made, so not even that
    // is stored. The wrong fingerprint below is noticed later, when the key already exists.
    EXPECT_TRUE(credentials->entries.empty());

    // A recorded fingerprint that is not the server's: 206 and nothing written.
    Settings pinned = store->load_settings();
    // Saved for the same host the install connects to, so the comparison applies. A SHA-256 digest
    // is 32 bytes, which is 43 characters in unpadded base64, so the value has a valid length.
    pinned.vps = VpsRecord{"127.0.0.1", 22, 8443, "SHA256:" + std::string(43, 'Q'), std::string(64, 'a'), "1.0"};
    ASSERT_TRUE(store->save_settings(pinned));
    auto changed = install_or_update_daemon(c, params());
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().code, "host_key_changed");
    EXPECT_EQ(changed.error().params.at("expected"), "SHA256:" + std::string(43, 'Q'));
    EXPECT_EQ(changed.error().params.at("got"), server_->sshd().host_fingerprint());
    EXPECT_EQ(store->load_settings(), pinned);
    EXPECT_FALSE(credentials->entries.count("daemon_pairing_token"));
    EXPECT_TRUE(credentials->entries.count("vps_maintenance_ssh_key")) << "made before the connection";
    // The list was not drained after the first failure either, so this also shows that the call
    // without a password reported no step at all.
    EXPECT_EQ(app.steps(), (std::vector<std::string>{"connecting"}));

    // The daemon keeps its token while the stored one belongs to another server: 202.
    Settings other = pinned;
    // With another host in the record, the pinned fingerprint no longer concerns the sandbox
    // server and the next install can go ahead.
    other.vps->host = "other.example";
    ASSERT_TRUE(store->save_settings(other));
    ASSERT_TRUE(install_or_update_daemon(c, params()));  // fresh server: token issued
    ASSERT_TRUE(store->set_secret(daemon_pairing_token, std::string(64, 'o')));
    // The successful install replaced the record with the sandbox server's, so the foreign one has
    // to be saved again. Together with the token of repeated o characters it stands for a device
    // paired elsewhere.
    ASSERT_TRUE(store->save_settings(other));
    auto foreign = install_or_update_daemon(c, params());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, "daemon_token_lost");
    EXPECT_EQ(store->load_settings(), other);

    // No token at all: 202; with rotate_token the new token is stored.
    ASSERT_TRUE(store->delete_secret(daemon_pairing_token));
    auto lost = install_or_update_daemon(c, params());
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().message, "сервер уже был настроен, но токен доступа утерян — выпустите новый");
    // Asking for rotation is the way out of a lost token: the same server that refused a moment
    // ago now issues a new one.
    auto rotated = install_or_update_daemon(c, params(true));
    ASSERT_TRUE(rotated) << rotated.error().message;
    EXPECT_EQ(credentials->entries.at("daemon_pairing_token").size(), 64u);

    // No update without a record, or without the key; no connection is made.
    ASSERT_TRUE(store->save_settings(Settings{}));
    // The maintenance key is still stored here, so the refusal comes from the missing record
    // alone. The next case turns this round, with a record but no key.
    EXPECT_EQ(update_daemon(c).error().code, "vps_not_connected");
    ASSERT_TRUE(store->save_settings(other));
    ASSERT_TRUE(store->delete_secret(vps_maintenance_ssh_key));
    EXPECT_EQ(update_daemon(c).error().code, "ssh_key_missing");

    // A stored key that no longer reads: what to do, then the parse error itself; the key stays.
    ASSERT_TRUE(store->set_secret(vps_maintenance_ssh_key, "not a key"));
    // Both routes must stop. The install has a working password, yet it does not quietly replace
    // the unreadable key with a new one.
    for (auto broken : {update_daemon(c), install_or_update_daemon(c, params())}) {
        ASSERT_FALSE(broken);
        EXPECT_EQ(broken.error().code, "client_internal");
        EXPECT_EQ(broken.error().message,
                  "сохранённый ключ обслуживания не читается — отключите сервер в настройках и подключите его заново: "
                  "parse stored ssh key: the text is no readable unencrypted private key");
    }
    EXPECT_EQ(credentials->entries.at("vps_maintenance_ssh_key"), "not a key");
}

}  // namespace
}  // namespace zorvan::app
