#pragma once
// Records of the account's lab lists and of the client's published releases, as the account
// service sends them and as the web interface receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
