#pragma once
// What the program remembers between runs: settings.json in the data folder and three secrets
// in the system credential store, with a cache in front of the credential store.

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "records/errors/error_chain.h"
#include "base/result.h"
#include "platform/credential_store.h"

namespace zorvan::app {

// The credential entries this program keeps.
inline constexpr std::string_view daemon_pairing_token = "daemon_pairing_token";
inline constexpr std::string_view cabinet_refresh_token = "cabinet_refresh_token";
inline constexpr std::string_view vps_maintenance_ssh_key = "vps_maintenance_ssh_key";

using records::ErrorChain;
using SecretRead = base::Result<std::optional<std::string>, ErrorChain>;
using StoreDone = base::Result<void, ErrorChain>;

class Store {
public:
    // Creates the data folder with its missing parents; the settings file is not touched.
    static base::Result<std::shared_ptr<Store>, ErrorChain> open(
        const std::filesystem::path& data_dir, std::shared_ptr<platform::CredentialStore> credentials);

    const std::filesystem::path& settings_path() const { return settings_path_; }

    // The settings file's content; the default Settings when the file is missing, cannot be
    // read or does not read as settings. Never fails.
    Settings load_settings() const;
    // Replaces the file whole (temporary file, flush, rename), so that a crash leaves either
    // the old or the new file. A file that does not read as settings is kept beside it as
    // settings.json.bad before it is replaced.
    StoreDone save_settings(const Settings& settings);
    // Load, change, save as one step: two commands changing different fields at once cannot
    // lose each other's change.
    StoreDone update_settings(const std::function<void(Settings&)>& change);

    SecretRead get_secret(std::string_view name);
    // The cache's answer for the entry without asking the credential store: none when the
    // entry is not cached. Never blocks on the credential store.
    std::optional<std::optional<std::string>> cached_secret(std::string_view name);
    StoreDone set_secret(std::string_view name, std::string_view value);
    // An entry that does not exist counts as deleted.
    StoreDone delete_secret(std::string_view name);
    void clear_secret_cache();
    void cache_secret(std::string_view name, std::optional<std::string> value);
    // Forgets every secret and the server record. Every step is tried; a secret that could not
    // be deleted fails the whole (after the settings were saved).
    StoreDone sign_out_wipe();
    // The start-up event "startup: storage state"; reads nothing when info events are off.
    void log_storage_state();

    // The credential store without the cache. A failure's chain is the message
    // "не удалось <step> системное хранилище паролей" over the store's own error text.
    SecretRead read_credential(std::string_view name);
    StoreDone write_credential(std::string_view name, std::string_view value);
    StoreDone delete_credential(std::string_view name);

private:
    Store(std::filesystem::path settings_path, std::shared_ptr<platform::CredentialStore> credentials);
    StoreDone save_locked(const Settings& settings);

    std::filesystem::path settings_path_;
    std::shared_ptr<platform::CredentialStore> credentials_;
    std::mutex settings_mutex_;
    std::mutex cache_mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> secret_cache_;
    // Counts the changes of the cache (writes, deletes, clears). A read records it before it
    // asks the credential store and caches its answer only when nothing changed meanwhile, so a
    // slow read never puts back a value that a write has replaced.
    std::uint64_t cache_generation_ = 0;
};

}  // namespace zorvan::app
