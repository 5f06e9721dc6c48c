#include "app/setup.h"

#include "app/app_state.h"
#include "app/config.h"
#include "base/logging.h"
#include "platform/folders.h"

namespace zorvan::app {
namespace log = base::log;

SetupResult setup_app(AppHandle& app, ShareLinks& links, DeepLinks& deep_links) {
    SetupResult result;
    // Without a log folder the log goes to standard output; that is no reason to stop.
    log::init_logging(platform::app_log_dir(config::identifier));
    listen_share_links(app, links, deep_links);

    auto data_dir = platform::app_data_dir(config::identifier);
    if (!data_dir) {
        result.error = "resolve app data dir: no home folder for this user";
        return result;
    }
    AppStateBuild built = build_app_state(*data_dir, nullptr, StorageLog::blocking_pool);
    if (built.error) {
        result.error = *built.error;
        return result;
    }
    result.state = std::move(built.state);
    result.data_dir = std::move(data_dir);
    return result;
}

}  // namespace zorvan::app
