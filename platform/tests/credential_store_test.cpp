// The Secret Service store against a real keyring (gnome-keyring in the test session).
#include "platform/credential_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvan::platform {
namespace {

// Exercises the credential store end to end: entries are written, read back and deleted through
// the store, and once looked up by an outside command. The service name carries the process id, so
// test processes running side by side do not touch each other's entries. Within one process the
// tests share that name, so each uses its own entry name and removes it at the end. The failure
// path needs a broken session bus, so the binary starts itself again with a changed environment
// and checks the child's output.
std::string test_service() {
    return "com.vokla.zorvan.test." + std::to_string(::getpid());
}

std::optional<std::string> value_of(const CredentialRead& read) {
    EXPECT_TRUE(std::holds_alternative<std::optional<std::string>>(read))
        << std::get<CredentialError>(read).message() << ": " << std::get<CredentialError>(read).cause;
    // EXPECT_TRUE records a failure but does not stop, so this return keeps std::get from throwing
    // on an error result.
    if (!std::holds_alternative<std::optional<std::string>>(read)) return std::nullopt;
    return std::get<std::optional<std::string>>(read);
}

// Returns only what the command prints to stdout; its exit status is dropped, and a pipe that
// cannot be opened gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe) != nullptr) out += buf.data();
    ::pclose(pipe);
    return out;
}

TEST(CredentialStore, WritesReadsAndDeletesInTheKeyring) {
    auto store = system_credential_store(test_service());
    const std::string name = "daemon_pairing_token";
    // A returned error converts to true, so ASSERT_FALSE means success. Removing first clears an
    // entry left under the same name.
    ASSERT_FALSE(store->remove(name));
    EXPECT_EQ(value_of(store->read(name)), std::nullopt);

    ASSERT_FALSE(store->write(name, "первый токен"));
    EXPECT_EQ(value_of(store->read(name)), "первый токен");
    // A second write replaces the entry instead of adding one.
    ASSERT_FALSE(store->write(name, "second"));
    EXPECT_EQ(value_of(store->read(name)), "second");
    // Other tools find the entry by service and entry name.
    EXPECT_EQ(run("secret-tool lookup service " + test_service() + " user " + name), "second");

    ASSERT_FALSE(store->remove(name));
    EXPECT_EQ(value_of(store->read(name)), std::nullopt);
    // Deleting what is not there succeeds.
    EXPECT_FALSE(store->remove(name));
}

TEST(CredentialStore, AnEmptyValueIsPresent) {
    auto store = system_credential_store(test_service());
    ASSERT_FALSE(store->write("vps_maintenance_ssh_key", ""));
    // An engaged optional holding "" differs from nullopt, so an empty secret must not read as a
    // missing one.
    EXPECT_EQ(value_of(store->read("vps_maintenance_ssh_key")), std::string());
    EXPECT_FALSE(store->remove("vps_maintenance_ssh_key"));
}

TEST(CredentialStore, EntriesOfOtherServicesStayApart) {
    auto ours = system_credential_store(test_service());
    // This name extends ours, so matching services by prefix would also fail here.
    auto other = system_credential_store(test_service() + ".other");
    ASSERT_FALSE(ours->write("cabinet_refresh_token", "a"));
    EXPECT_EQ(value_of(other->read("cabinet_refresh_token")), std::nullopt);
    EXPECT_FALSE(ours->remove("cabinet_refresh_token"));
}

// Run in a child process without a session bus: reaching the store fails with its message.
TEST(CredentialStoreChild, WithoutSecretService) {
    // Skips in an ordinary run, where a keyring may be reachable.
    if (std::getenv("ZORVAN_CREDENTIAL_CHILD") == nullptr) GTEST_SKIP() << "runs as a child of NoService";
    auto store = system_credential_store(test_service());
    CredentialRead read = store->read("daemon_pairing_token");
    ASSERT_TRUE(std::holds_alternative<CredentialError>(read));
    EXPECT_EQ(std::get<CredentialError>(read).message(), "не удалось открыть системное хранилище паролей");
    auto write = store->write("daemon_pairing_token", "x");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->message(), "не удалось открыть системное хранилище паролей");
}

TEST(CredentialStore, NoServiceGivesTheOpenFailure) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The echo puts the exit status into the text, since run() discards it.
    std::string out = run("env -u DISPLAY ZORVAN_CREDENTIAL_CHILD=1 "
                          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zorvan-bus '" + self +
                          "' --gtest_filter=CredentialStoreChild.* 2>&1; echo rc=$?");
    // A skipped child would also exit with 0; the count of one passed test proves the body ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

TEST(CredentialError, MessagesNameTheFailedStep) {
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((CredentialError{CredentialStep::open, ""}).message(), "не удалось открыть системное хранилище паролей");
    EXPECT_EQ((CredentialError{CredentialStep::read, ""}).message(), "не удалось прочитать системное хранилище паролей");
    EXPECT_EQ((CredentialError{CredentialStep::write, ""}).message(), "не удалось записать системное хранилище паролей");
    EXPECT_EQ((CredentialError{CredentialStep::remove, ""}).message(), "не удалось очистить системное хранилище паролей");
}

}  // namespace
}  // namespace zorvan::platform
