/*
 * Assembles the application state in dependency order: the store is opened first, the account
 * session is built on top of it, and the live slot comes last. If the store or the session fails,
 * the result has a null `state` and the reason in `error`, so callers check `error` first.
 */
#include "app/app_state.h"

#include <boost/asio/post.hpp>

#include "app/account_endpoint.h"
#include "app/runtime.h"

namespace zorvan::app {

AppStateBuild build_app_state(const std::filesystem::path& data_dir,
                              std::shared_ptr<platform::CredentialStore> credentials, StorageLog storage_log) {
    if (!credentials) credentials = platform::system_credential_store();
    auto opened = Store::open(data_dir, std::move(credentials));
    if (!opened) return AppStateBuild{nullptr, opened.error().joined(": ")};
    std::shared_ptr<Store> store = std::move(opened).value();
    clear_leftover_settings_temp(store->settings_path());
    if (storage_log == StorageLog::here) {
        store->log_storage_state();
    } else {
        // Its reads also fill the cache, so the first commands after start find the token there.
        boost::asio::post(runtime().blocking_executor(), [store] { store->log_storage_state(); });
    }
    // Passes a copy of the `store` pointer, because the session keeps its own reference and the
    // local one is moved into the state below.
    CabinetBuild cabinet = build_cabinet_clients(store, account_endpoint_from_environment());
    if (cabinet.error) return AppStateBuild{nullptr, *cabinet.error};
    auto state = std::make_shared<AppState>();
    state->store = std::move(store);
    state->cabinet = std::move(cabinet.session);
    state->live = std::make_shared<LiveSlot>();
    return AppStateBuild{std::move(state), std::nullopt};
}

}  // namespace zorvan::app
