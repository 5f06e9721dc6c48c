#pragma once
// Records of the account's lab lists, share codes and the client's published releases, as the account
// service sends them and as the web interface receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json/json.h"

namespace zorvan::cabinet {

struct LabList {
    std::int64_t id = 0;
    std::string name;
    std::string color;
    std::int64_t position = 0;
    std::int64_t count = 0;

    static constexpr std::string_view json_name = "LabList";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &LabList::id), field("name", &LabList::name), field("color", &LabList::color),
                      field("position", &LabList::position).or_default(),
                      field("count", &LabList::count).or_default());
    }
};

struct LabListsPage {
    std::vector<LabList> data;
    std::int64_t total = 0;
    std::int64_t unlisted = 0;
    std::int64_t max = 0;

    static constexpr std::string_view json_name = "LabListsPage";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("data", &LabListsPage::data).or_default(),
                      field("total", &LabListsPage::total).or_default(),
                      field("unlisted", &LabListsPage::unlisted).or_default(),
                      field("max", &LabListsPage::max).or_default());
    }
};

// The reply of creating or changing a list.
struct LabListEnvelope {
    LabList data;

    static constexpr std::string_view json_name = "LabListEnvelope";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("data", &LabListEnvelope::data));
    }
};

// The body of creating or changing a list: both keys always, as given.
struct LabListBody {
    std::string name;
    std::string color;

    static constexpr std::string_view json_name = "LabListBody";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("name", &LabListBody::name), field("color", &LabListBody::color));
    }
};

struct ReleaseDownloads {
    std::optional<std::string> macos_arm;
    std::optional<std::string> macos_intel;
    std::optional<std::string> windows;
    std::optional<std::string> linux;

    static constexpr std::string_view json_name = "ReleaseDownloads";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("macos_arm", &ReleaseDownloads::macos_arm),
                      field("macos_intel", &ReleaseDownloads::macos_intel),
                      field("windows", &ReleaseDownloads::windows), field("linux", &ReleaseDownloads::linux));
    }
};

struct TerminalRelease {
    std::string version;
    std::string notes;
    std::optional<std::string> pub_date;
    ReleaseDownloads downloads;

    static constexpr std::string_view json_name = "TerminalRelease";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("version", &TerminalRelease::version), field("notes", &TerminalRelease::notes).or_default(),
                      field("pub_date", &TerminalRelease::pub_date),
                      field("downloads", &TerminalRelease::downloads).or_default());
    }
};

// The reply of storing a setting under a share code.
struct ShareLink {
    std::string code;
    std::string url;

    static constexpr std::string_view json_name = "ShareLink";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("code", &ShareLink::code), field("url", &ShareLink::url));
    }
};

struct ShareWindow {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;

    static constexpr std::string_view json_name = "ShareWindow";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("from_ms", &ShareWindow::from_ms), field("to_ms", &ShareWindow::to_ms));
    }
};

struct ShareSim {
    double margin = 0;
    double leverage = 0;
    std::optional<double> deposit;

    static constexpr std::string_view json_name = "ShareSim";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("margin", &ShareSim::margin), field("leverage", &ShareSim::leverage),
                      field("deposit", &ShareSim::deposit));
    }
};

// The setting stored under a share code.
struct SharedSetting {
    std::string code;
    std::string strategy_id;
    std::string symbol;
    std::string candle_type;
    std::string timeframe;
    std::int64_t optimization_period_days = 0;
    nlohmann::json params;
    ShareWindow window;
    ShareSim sim;

    static constexpr std::string_view json_name = "SharedSetting";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("code", &SharedSetting::code), field("strategy_id", &SharedSetting::strategy_id),
                      field("symbol", &SharedSetting::symbol), field("candle_type", &SharedSetting::candle_type),
                      field("timeframe", &SharedSetting::timeframe),
                      field("optimization_period_days", &SharedSetting::optimization_period_days),
                      field("params", &SharedSetting::params), field("window", &SharedSetting::window),
                      field("sim", &SharedSetting::sim));
    }
};

// The download link of the build that runs here.
inline const std::optional<std::string>& own_platform_link(const ReleaseDownloads& d) {
#if defined(_WIN32)
    return d.windows;
#elif defined(__APPLE__) && defined(__aarch64__)
    return d.macos_arm;
#elif defined(__APPLE__)
    return d.macos_intel;
#else
    return d.linux;
#endif
}

}  // namespace zorvan::cabinet
