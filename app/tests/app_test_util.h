/*
 * Lets a test run application commands without a real shell, credential service or user folders.
 * Harness builds the state over a temporary folder and a credential store, and its call() passes a
 * command to the dispatcher and blocks until the reply object is answered. Handlers may answer
 * from another thread, so the reply hands its outcome over through a promise. The credential fake
 * guards its entries, counters and failure switches with one mutex.
 */
#pragma once
// Fixtures shared by the application core's tests: a credential store that fails on demand,
// a shell stand-in and a reply that can be waited for.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/shell_api.h"
#include "platform/credential_store.h"

namespace zorvan::app::testing {

// Owns a fresh folder for one test and deletes it with its contents at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zorvan-app-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, so it needs the string's own
        // writable buffer. If it fails, the unfilled template is kept as the path and no folder
        // exists there.
        char* made = ::mkdtemp(tmpl.data());
        path_ = made ? std::filesystem::path(made) : std::filesystem::path(tmpl);
    }
    ~ScratchDir() {
        std::error_code ec;
        // Rights come back first, since a test may have taken them away and the folder could then
        // not be emptied. Both calls report through ec, so the destructor does not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An in-memory credential store that counts its calls and fails the steps it is told to.
class FakeCredentials final : public platform::CredentialStore {
public:
    platform::CredentialRead read(std::string_view name) override {
        std::lock_guard lock(mutex);
        // Calls are counted before the failure switches are looked at, so failed calls count too.
        // The same holds for writes and removes.
        ++reads;
        if (fail_read) return platform::CredentialError{platform::CredentialStep::read, "fake read failure"};
        if (fail_open) return platform::CredentialError{platform::CredentialStep::open, "fake open failure"};
        auto it = entries.find(std::string(name));
        // A missing name is a successful read with an empty value, not an error.
        if (it == entries.end()) return std::optional<std::string>{};
        return std::optional<std::string>{it->second};
    }
    std::optional<platform::CredentialError> write(std::string_view name, std::string_view value) override {
        std::lock_guard lock(mutex);
        ++writes;
        // A failed write leaves the old entry as it was, and a failed remove keeps its entry.
        if (fail_write) return platform::CredentialError{platform::CredentialStep::write, "fake write failure"};
        entries[std::string(name)] = std::string(value);
        return std::nullopt;
    }
    std::optional<platform::CredentialError> remove(std::string_view name) override {
        std::lock_guard lock(mutex);
        ++removes;
        if (fail_remove) return platform::CredentialError{platform::CredentialStep::remove, "fake delete failure"};
        // Removing a name that is not there also succeeds.
        entries.erase(std::string(name));
        return std::nullopt;
    }

    // Public so that a test can hold it while it looks into entries or sets a switch, because
    // commands may use the store from other threads.
    std::mutex mutex;
    std::map<std::string, std::string> entries;
    int reads = 0, writes = 0, removes = 0;
    bool fail_read = false, fail_open = false, fail_write = false, fail_remove = false;
};

// Events and focus requests are dropped. A folder left unset is reported as absent, which lets a
// test act out a system that has none.
class FakeApp final : public AppHandle {
public:
    void emit(std::string_view, nlohmann::json) override {}
    void focus_main_window() override {}
    std::optional<std::filesystem::path> data_dir() const override { return data; }
    std::optional<std::filesystem::path> downloads_dir() const override { return downloads; }
    std::optional<std::filesystem::path> home_dir() const override { return home; }

    std::optional<std::filesystem::path> data, downloads, home;
};

// The answer of one call: ok (resolved) or not, and the value.
struct Outcome {
    bool ok = false;
    nlohmann::json value;
};

// wait() may be called once per reply, because a promise gives out its future a single time and a
// second request throws.
class WaitableReply final : public Reply {
public:
    void resolve(nlohmann::json value) override { finish(true, std::move(value)); }
    void reject(nlohmann::json value) override { finish(false, std::move(value)); }
    Outcome wait() {
        auto future = promise_.get_future();
        // The limit turns a command that never answers into a failed outcome instead of a hanging
        // test run.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return Outcome{false, "no answer within 30 s"};
        }
        return future.get();
    }
    int answers() const { return answers_.load(); }

private:
    void finish(bool ok, nlohmann::json value) {
        // Only the first answer sets the promise, since a second set_value would throw. Later ones
        // are still counted: a resolve followed by a reject keeps the resolved value and makes
        // answers() return 2.
        if (answers_++ == 0) promise_.set_value(Outcome{ok, std::move(value)});
    }
    std::promise<Outcome> promise_;
    std::atomic<int> answers_{0};
};

// A state over a scratch data folder and fake credentials, and a way to call commands.
struct Harness {
    Harness() : Harness(nullptr) {}
    // Over another credential store than the in-memory fake (`credentials` then stays null).
    explicit Harness(std::shared_ptr<platform::CredentialStore> store, StorageLog storage_log = StorageLog::here) {
        // These are only paths inside the scratch folder. Nothing is created here, so the code
        // under test meets folders that do not exist yet.
        app.data = dir.path() / "data";
        app.downloads = dir.path() / "Downloads";
        app.home = dir.path() / "home";
        if (!store) {
            credentials = std::make_shared<FakeCredentials>();
            store = credentials;
        }
        AppStateBuild built = build_app_state(*app.data, std::move(store), storage_log);
        state = built.state;
    }

    Outcome call(const std::string& name, nlohmann::json args = nlohmann::json::object(), bool raw = false) {
        // Shared by the call and this function, so an answer that comes after the wait has given
        // up still finds a live object.
        auto reply = std::make_shared<WaitableReply>();
        Call c{name, std::move(args), raw, reply};
        // An unknown command returns at once, because no one would ever answer its reply.
        if (!invoke_handler(std::move(c), app, state, links)) return Outcome{false, "not handled"};
        return reply->wait();
    }

    // Declared first so that it is destroyed last: the harness lets go of the state before the
    // folder under it is deleted.
    ScratchDir dir;
    FakeApp app;
    std::shared_ptr<FakeCredentials> credentials;
    std::shared_ptr<AppState> state;
    ShareLinks links;
};

}  // namespace zorvan::app::testing
