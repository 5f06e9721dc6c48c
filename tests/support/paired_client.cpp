#include "tests/support/paired_client.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace zorvan::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The keyring's password: the collection is created unlocked with it, so nothing ever prompts.
constexpr const char* keyring_password = "zorvan-session";

// Asks the bus itself first: a call to the secrets name while nobody holds it would make the bus
// start a keyring daemon of the machine's own, which could prompt or hold the user's secrets.
bool keyring_ready(const std::string& address) {
    const std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", address}};
    std::string out;
    int rc = run_program({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                          "org.freedesktop.secrets"},
                         env, 10s, &out);
    if (rc != 0 || out.find("true") == std::string::npos) return false;
    rc = run_program({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                      "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.ReadAlias", "default"},
                     env, 10s, &out);
    return rc == 0 && out.find("collection/login") != std::string::npos;
}

}  // namespace

SessionKeyring::SessionKeyring(const fs::path& dir) {
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    // In the foreground, so that it is our child and ends with this object; it must hold the
    // secrets name before the client asks for it, or the bus would start a locked one.
    daemon_ = Child({"sh", "-c",
                     std::string("printf '%s' '") + keyring_password +
                         "' | exec gnome-keyring-daemon --foreground --unlock --components=secrets"},
                    {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                     {"XDG_DATA_HOME", (dir / "data").string()},
                     {"XDG_RUNTIME_DIR", (dir / "run").string()}},
                    dir / "keyring.log", dir / "keyring.log");
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!keyring_ready(bus_.address())) {
        if (!daemon_.running()) throw std::runtime_error("gnome-keyring-daemon ended at start");
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the keyring did not come up unlocked");
        std::this_thread::sleep_for(50ms);
    }
}

SessionKeyring::~SessionKeyring() { daemon_.kill(); }

PairedClient::PairedClient(Pairing pairing, std::map<std::string, std::string> extra_env) {
    keyring_ = std::make_unique<SessionKeyring>(dir_.path() / "keyring");
    env_ = {
        {"XDG_DATA_HOME", (dir_.path() / "data").string()},
        {"XDG_STATE_HOME", (dir_.path() / "state").string()},
        {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
        {"DBUS_SESSION_BUS_ADDRESS", keyring_->bus_address()},
        {"ZORVAN_LOG", "info"},
    };
    for (auto& [k, v] : extra_env) env_[k] = v;

    json vps = {{"host", pairing.host},
                {"ssh_port", pairing.ssh_port},
                {"daemon_port", pairing.daemon_port},
                {"host_fingerprint", pairing.host_fingerprint},
                {"spki_sha256", pairing.pin},
                {"daemon_version", pairing.daemon_version}};
    std::vector<std::string> argv = {ZORVAN_TEST_SUPPORT_BINARY_DIR "/zorvan_pairing_seed"};
    if (pairing.daemon_port != 0) argv.insert(argv.end(), {"--vps", vps.dump(), "--daemon-token", pairing.daemon_token});
    if (!pairing.refresh_token.empty()) argv.insert(argv.end(), {"--refresh-token", pairing.refresh_token});
    if (!pairing.locale.empty()) argv.insert(argv.end(), {"--locale", pairing.locale});
    if (pairing.maintenance_key) argv.push_back("--maintenance-key");
    std::string out;
    if (run_program(argv, env_, 30s, &out) != 0) throw std::runtime_error("seeding the pairing failed: " + out);
    if (auto at = out.find("ssh-ed25519 "); pairing.maintenance_key && at != std::string::npos)
        maintenance_public_key_ = out.substr(at, out.find('\n', at) - at);
}

PairedClient::~PairedClient() { close(); }

void PairedClient::start(const std::string& binary) {
    driver_ = std::make_unique<WebDriver>(env_);
    driver_->start_session(binary, {"--automation"});
}

void PairedClient::launch(const std::string& binary, const std::string& screen) {
    inspector_address_ = "127.0.0.1:" + std::to_string(free_port());
    auto env = env_;
    env["WEBKIT_INSPECTOR_SERVER"] = inspector_address_;
    launched_ = Child({binary, "--automation"}, env);
    reattach();
    wait_for_screen(screen);
}

void PairedClient::reattach() {
    if (!driver_) driver_ = std::make_unique<WebDriver>(env_);
    driver_->delete_session();
    // The client's inspector server comes up with its window, and a new page after its first.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (;;) {
        if (!launched_.running()) throw std::runtime_error("the client ended; its log is " + log_file().string());
        try {
            driver_->attach_session(inspector_address_);
            return;
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error(std::string("WebDriver could not attach to the client: ") + e.what());
            }
            std::this_thread::sleep_for(200ms);
        }
    }
}

void PairedClient::open(const std::string& binary, const std::string& screen) {
    start(binary);
    wait_for_screen(screen);
}

void PairedClient::wait_for_screen(const std::string& screen) {
    const std::string script = "return !!document.querySelector('[data-screen=\"" + screen + "\"]')";
    // A loaded machine takes its time to start the engine and draw the first page.
    if (!eventually(*driver_, script, 90s)) {
        screenshot("not-" + screen);
        throw std::runtime_error("the client did not show the " + screen + " screen: " +
                                 driver_->execute("return document.body.innerText").dump());
    }
}

void PairedClient::close() {
    driver_.reset();
    launched_.kill();
}

fs::path PairedClient::log_file() const {
    return dir_.path() / "state" / "com.vokla.zorvan" / "logs" / "zorvan.log";
}

fs::path PairedClient::screenshot(const std::string& name) {
    if (!driver_) return {};
    fs::path dir = fs::path(ZORVAN_PROJECT_BINARY_DIR) / "screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path file = dir / (name + ".png");
    if (!driver_->screenshot(file)) return {};
    std::cout << "screenshot: " << file.string() << std::endl;
    return file;
}

bool eventually(WebDriver& driver, const std::string& script, std::chrono::milliseconds timeout) {
    // The last look comes after the deadline: on a loaded machine one slow round trip to the page
    // must not use up the whole wait unseen.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (driver.execute(script) == json(true)) return true;
        if (late) return false;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace zorvan::test
