#pragma once
// The first start's setup, before the window opens: logging, share links, the data folder and
// the application state.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/share_link.h"
#include "app/shell_api.h"

namespace zorvan::app {

struct AppState;

struct SetupResult {
    std::shared_ptr<AppState> state;
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::string> error;  // ends start-up; written to standard error
};

SetupResult setup_app(AppHandle& app, ShareLinks& links, DeepLinks& deep_links);

}  // namespace zorvan::app
