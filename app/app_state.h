#pragma once
// The managed application state every command receives.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/cabinet_session.h"
#include "app/live_slot.h"
#include "app/store.h"

namespace zorvan::app {

struct AppState {
    std::shared_ptr<Store> store;
    std::shared_ptr<CabinetSession> cabinet;  // holds a second reference to `store`
    std::shared_ptr<LiveSlot> live;
};

// build_app_state's result: the state, or the error text that ends start-up.
struct AppStateBuild {
    std::shared_ptr<AppState> state;
    std::optional<std::string> error;
};

// Where the start-up event of the storage state reads the credential store: here, or on the
// runtime's blocking pool (start-up on the window's thread, which must not wait on a keyring).
enum class StorageLog { here, blocking_pool };

// Opens the store in the data folder (creating it; "create app data dir: ..." when that
// fails), logs the storage state, builds the account session and an empty live slot.
// `credentials` defaults to the system credential store.
AppStateBuild build_app_state(const std::filesystem::path& data_dir,
                              std::shared_ptr<platform::CredentialStore> credentials = nullptr,
                              StorageLog storage_log = StorageLog::here);

}  // namespace zorvan::app
