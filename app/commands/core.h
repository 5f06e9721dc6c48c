#pragma once
// The commands of the application core: the seven answered at once on the main thread, the
// language tag, and the live relay and pairing commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/commands/args.h"
#include "app/commands/command.h"
#include "app/local_commands.h"

namespace zorvan::app::commands {

struct ExportCsvArgs {
    std::string name;
    std::string content;
    static constexpr std::string_view json_name = "ExportCsvArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("name", &ExportCsvArgs::name), field("content", &ExportCsvArgs::content));
    }
};

struct LiveWatchChartArgs {
    std::string symbol;
    std::string interval;
    std::optional<std::int64_t> connection;
    static constexpr std::string_view json_name = "LiveWatchChartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("symbol", &LiveWatchChartArgs::symbol), field("interval", &LiveWatchChartArgs::interval),
                      field("connection", &LiveWatchChartArgs::connection));
    }
};

struct SetLocaleArgs {
    std::optional<std::string> tag;
    static constexpr std::string_view json_name = "SetLocaleArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("tag", &SetLocaleArgs::tag));
    }
};

// Answered at once.
Answer app_version(Managed&, const NoArgs&);
Answer app_platform(Managed&, const NoArgs&);
Answer share_link_take(Managed&, const NoArgs&);
Answer export_csv(Managed&, const ExportCsvArgs&);
Answer grid_preview(Managed&, const GridPreviewArgs&);
// Answered at once from the store's cache; the first call before the cache holds the entry
// reads the credential store on the blocking pool instead (the *_task form).
Answer pairing_has_maintenance_key(Managed&, const NoArgs&);
boost::asio::awaitable<Answer> pairing_has_maintenance_key_task(Managed, NoArgs);
Answer pairing_code(Managed&, const NoArgs&);
boost::asio::awaitable<Answer> pairing_code_task(Managed, NoArgs);

boost::asio::awaitable<Answer> set_locale(Managed, SetLocaleArgs);

}  // namespace zorvan::app::commands
