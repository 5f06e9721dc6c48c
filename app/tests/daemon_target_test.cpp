/*
 * Exercises the lookup that turns stored settings and a stored pairing token into a daemon target,
 * and the pairing commands built on the same two sources. The settings record is checked first and
 * the credential store only afterwards, so each case prepares one source at a time and looks at
 * which refusal comes back. The store keeps secrets in a cache, so a test that changes the
 * credential entries behind its back must clear that cache before it looks again. The last test
 * repeats the lookup with a real keyring in place of the fake.
 */
#include "app/daemon_target.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "app/pairing_code.h"
#include "app/tests/app_test_util.h"
#include "platform/credential_store.h"

namespace zorvan::app {
namespace {

using nlohmann::json;
using testing::Harness;

// One complete record shared by the tests: SSH port 22, daemon port 8443, an empty host
// fingerprint and a 64-character certificate hash. The port and the hash come back later inside
// the decoded pairing code.
const VpsRecord server{"203.0.113.9", 22, 8443, "", std::string(64, 'a'), ""};

TEST(DaemonTarget, RefusalsAndTheTarget) {
    Harness h;
    // No record: vps_not_connected, even with a token, and the credential store is not asked.
    h.credentials->entries["daemon_pairing_token"] = "t";
    auto none = load_daemon_target(*h.state);
    ASSERT_TRUE(std::holds_alternative<records::ErrorBody>(none));
    EXPECT_EQ(records::write_error_body(std::get<records::ErrorBody>(none)),
              R"({"code":"vps_not_connected","message":"сервер ещё не подключён — запустите мастер установки"})");
    // Baseline for the next case: an equal count afterwards shows that the malformed file was
    // refused before the credentials were read.
    int reads = h.credentials->reads;

    // A malformed file reads as no record.
    std::ofstream(h.state->store->settings_path()) << "{\"vps\":{\"host\":\"x\"}}";
    EXPECT_TRUE(std::holds_alternative<records::ErrorBody>(load_daemon_target(*h.state)));
    EXPECT_EQ(h.credentials->reads, reads);

    ASSERT_TRUE(h.state->store->save_settings(Settings{server, std::nullopt}));
    h.credentials->entries.clear();
    auto missing = load_daemon_target(*h.state);
    EXPECT_EQ(records::write_error_body(std::get<records::ErrorBody>(missing)),
              R"({"code":"daemon_token_missing","message":"нет токена доступа к серверу — переподключите VPS"})");

    // The entry is written straight into the fake, past the store, so a miss remembered from the
    // lookup above has to be dropped first. An empty token still counts as present: only an absent
    // entry gives daemon_token_missing.
    h.state->store->clear_secret_cache();
    h.credentials->entries["daemon_pairing_token"] = "";
    auto target = load_daemon_target(*h.state);
    ASSERT_TRUE(std::holds_alternative<DaemonTarget>(target));
    EXPECT_EQ(std::get<DaemonTarget>(target).token, "");
    EXPECT_EQ(std::get<DaemonTarget>(target).vps, server);
}

TEST(DaemonTarget, ACredentialFailureIsClassifiedAndNotCached) {
    Harness h;
    ASSERT_TRUE(h.state->store->save_settings(Settings{server, std::nullopt}));
    h.credentials->fail_read = true;
    // Start-up's storage report (written when logging is on) may have read the entries already.
    h.state->store->clear_secret_cache();
    auto failed = load_daemon_target(*h.state);
    const auto& body = std::get<records::ErrorBody>(failed);
    EXPECT_EQ(body.code, "client_internal");
    EXPECT_EQ(body.message, "не удалось прочитать системное хранилище паролей: fake read failure");
    h.credentials->fail_read = false;
    // The cache is deliberately left alone between the two lookups. Had the failed read been
    // remembered, this second call would still return client_internal.
    h.credentials->entries["daemon_pairing_token"] = "tok";
    EXPECT_TRUE(std::holds_alternative<DaemonTarget>(load_daemon_target(*h.state)));
}

TEST(PairingCommands, CodeAndMaintenanceKey) {
    Harness h;
    EXPECT_EQ(h.call("pairing_code").value["code"], "vps_not_connected");
    // The key question needs no server record: with no settings saved it answers a plain false,
    // while pairing_code refuses.
    EXPECT_EQ(h.call("pairing_has_maintenance_key").value, false);
    // Presence is what counts, not content, so an empty key answers true.
    h.credentials->entries["vps_maintenance_ssh_key"] = "";
    h.state->store->clear_secret_cache();
    EXPECT_EQ(h.call("pairing_has_maintenance_key").value, true);
    h.credentials->fail_read = true;
    h.state->store->clear_secret_cache();
    EXPECT_EQ(h.call("pairing_has_maintenance_key").value["code"], "client_internal");
    h.credentials->fail_read = false;

    ASSERT_TRUE(h.state->store->save_settings(Settings{server, std::nullopt}));
    ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "secret-token"));
    auto out = h.call("pairing_code");
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value["svg"].get<std::string>().rfind("<svg", 0), 0u);
    // The text is decoded again rather than compared with a literal, so host, port, certificate
    // hash and token are each checked through the full round trip.
    auto decoded = decode_pairing_code(out.value["text"].get<std::string>());
    ASSERT_TRUE(std::holds_alternative<Pairing>(decoded));
    EXPECT_EQ(std::get<Pairing>(decoded), (Pairing{server.host, 8443, server.spki_sha256, "secret-token"}));
}

// The whole road against the session keyring: the real Secret Service behind the store.
TEST(PairingCommands, AgainstTheRealKeyring) {
    testing::ScratchDir dir;
    // The process id in the service name keeps the entries of two test runs going on at once
    // apart.
    auto keyring = std::shared_ptr<platform::CredentialStore>(
        platform::system_credential_store("com.vokla.zorvan.apptest." + std::to_string(::getpid())));
    AppStateBuild built = build_app_state(dir.path() / "data", keyring);
    ASSERT_TRUE(built.state) << built.error.value_or("");
    auto& store = *built.state->store;
    ASSERT_TRUE(store.save_settings(Settings{server, "ru-RU"}));
    ASSERT_TRUE(store.set_secret(daemon_pairing_token, "токен"));
    // Without this the lookup could be answered from memory and the keyring would not be read at
    // all. The same holds after the deletion below.
    store.clear_secret_cache();
    auto target = load_daemon_target(*built.state);
    ASSERT_TRUE(std::holds_alternative<DaemonTarget>(target));
    EXPECT_EQ(std::get<DaemonTarget>(target).token, "токен");
    ASSERT_TRUE(store.delete_secret(daemon_pairing_token));
    store.clear_secret_cache();
    EXPECT_EQ(std::get<records::ErrorBody>(load_daemon_target(*built.state)).code, "daemon_token_missing");
}

}  // namespace
}  // namespace zorvan::app
