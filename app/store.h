#pragma once
// What the program remembers between runs: settings.json in the data folder and three secrets
// in the system credential store, with a cache in front of the credential store.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings.h"
#include "platform/credential_store.h"

namespace zorvan::app {

// The credential entries this program keeps.
inline constexpr std::string_view daemon_pairing_token = "daemon_pairing_token";
inline constexpr std::string_view cabinet_refresh_token = "cabinet_refresh_token";
inline constexpr std::string_view vps_maintenance_ssh_key = "vps_maintenance_ssh_key";

// A failure of the store as a chain of texts, outermost first ("write settings", then the
// system's error). `credential` is set when the credential store failed.
struct StoreError {
    std::vector<std::string> chain;
    std::optional<platform::CredentialError> credential;

    // The texts joined with ": ".
    std::string text() const;
};

using SecretRead = std::variant<std::optional<std::string>, StoreError>;

class Store;

// Store::open's result: the store, or the error ("create app data dir: ...").
struct StoreOpen {
    std::shared_ptr<Store> store;
    std::optional<StoreError> error;
};

class Store {
public:
    // Creates the data folder with its missing parents; the settings file is not touched.
    static StoreOpen open(const std::filesystem::path& data_dir,
                          std::shared_ptr<platform::CredentialStore> credentials);

    const std::filesystem::path& settings_path() const { return settings_path_; }

    // The settings file's content; the default Settings when the file is missing, cannot be
    // read or does not read as settings. Never fails.
    Settings load_settings() const;
    // Replaces the file whole (temporary file, flush, rename), so that a crash leaves either
    // the old or the new file. A file that does not read as settings is kept beside it as
    // settings.json.bad before it is replaced.
    std::optional<StoreError> save_settings(const Settings& settings);
    // Load, change, save as one step: two commands changing different fields at once cannot
    // lose each other's change.
    std::optional<StoreError> update_settings(const std::function<void(Settings&)>& change);

    SecretRead get_secret(std::string_view name);
    std::optional<StoreError> set_secret(std::string_view name, std::string_view value);
    // An entry that does not exist counts as deleted.
    std::optional<StoreError> delete_secret(std::string_view name);
    void clear_secret_cache();
    void cache_secret(std::string_view name, std::optional<std::string> value);
    // Forgets every secret and the server record.
    std::optional<StoreError> sign_out_wipe();
    // The start-up event "startup: storage state"; reads nothing when info events are off.
    void log_storage_state();

    // The credential store without the cache.
    SecretRead read_credential(std::string_view name);
    std::optional<StoreError> write_credential(std::string_view name, std::string_view value);
    std::optional<StoreError> delete_credential(std::string_view name);

private:
    Store(std::filesystem::path settings_path, std::shared_ptr<platform::CredentialStore> credentials);
    std::optional<StoreError> save_locked(const Settings& settings);

    std::filesystem::path settings_path_;
    std::shared_ptr<platform::CredentialStore> credentials_;
    std::mutex settings_mutex_;
    std::mutex cache_mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> secret_cache_;
};

}  // namespace zorvan::app
