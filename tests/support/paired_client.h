#pragma once
// The real client started already paired with a server, so that window tests begin at the
// terminal instead of walking through sign-in and setup:
//
//   zorvan::test::PairedClient client({.host = "127.0.0.1", .daemon_port = daemon.port(),
//                                      .pin = daemon.pin(), .daemon_token = "tok",
//                                      .refresh_token = cabinet.issue_session()});
//   client.open(ZORVAN_BINARY_DIR "/app/vokla-zorvan");     // waits for the terminal screen
//   client.driver().execute("...");
//   client.screenshot("after-restart");                    // <build>/screenshots/after-restart.png
//
// Each client has its own data, log and cache folders and its own D-Bus session bus with an
// unlocked keyring of its own on it. The pairing is written before the start by a helper program
// that uses the client's own settings store and credential code.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"

namespace zorvan::test {

// A private session bus with a gnome-keyring of its own on it, unlocked, its files in `dir`.
class SessionKeyring {
public:
    explicit SessionKeyring(const std::filesystem::path& dir);
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring&) = delete;
    SessionKeyring& operator=(const SessionKeyring&) = delete;
    const std::string& bus_address() const { return bus_.address(); }

private:
    PrivateBus bus_;
    Child daemon_;
};

// What a finished pairing leaves behind.
struct Pairing {
    std::string host = "127.0.0.1";
    std::uint16_t daemon_port = 0;  // 0: no server yet (signed in at most, the setup screen)
    std::uint16_t ssh_port = 22;
    std::string host_fingerprint = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    std::string pin{};  // the daemon certificate's SPKI SHA-256, 64 hex digits
    std::string daemon_version = "1.6.1";
    std::string daemon_token = "token";
    std::string refresh_token;  // empty: signed out of the account
    std::string locale;         // the account's language tag; empty: none stored
    bool maintenance_key = false;  // make and store an SSH maintenance key
};

class PairedClient {
public:
    explicit PairedClient(Pairing pairing, std::map<std::string, std::string> extra_env = {});
    ~PairedClient();
    PairedClient(const PairedClient&) = delete;
    PairedClient& operator=(const PairedClient&) = delete;

    // Starts the client (through WebKit's WebDriver) and waits until the page shows `screen`
    // (its data-screen attribute); throws when it does not within the timeout.
    void open(const std::string& binary, const std::string& screen = "terminal");
    // Starts the client and returns as soon as its window is there, whatever the page shows yet.
    void start(const std::string& binary);
    // Starts the client as a process of this object's own, which WebDriver attaches to instead of
    // starting it, and waits until the page shows `screen`. The page's process going down ends a
    // WebDriver session; reattach() then opens a new one on the same client.
    void launch(const std::string& binary, const std::string& screen = "terminal");
    void reattach();
    // The client's process when launch() started it, else -1.
    pid_t launched_pid() const { return launched_.pid(); }
    void close();
    WebDriver& driver() { return *driver_; }
    const std::map<std::string, std::string>& env() const { return env_; }
    std::filesystem::path log_file() const;
    // Saves a picture of the window as <build>/screenshots/<name>.png; its path, empty on failure.
    std::filesystem::path screenshot(const std::string& name);
    // The maintenance key's authorized_keys line, when one was made.
    const std::string& maintenance_public_key() const { return maintenance_public_key_; }

private:
    // Throws when the page does not show `screen` (its data-screen attribute) in time.
    void wait_for_screen(const std::string& screen);

    TempDir dir_;
    std::unique_ptr<SessionKeyring> keyring_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<WebDriver> driver_;
    Child launched_;
    std::string inspector_address_;
    std::string maintenance_public_key_;
};

// Waits until a script run in the page returns true. The default wait only says when waiting has
// become a failure: a loaded machine can take tens of seconds for what a quiet one does at once.
bool eventually(WebDriver& driver, const std::string& script,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace zorvan::test
