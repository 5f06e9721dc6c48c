#pragma once
// Records of the account service's replies that only this client reads: the envelope of a saved
// lab list and the client's published releases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json/json.h"
#include "records/views/account.h"

namespace zorvan::cabinet {

// The reply records the account service shares with the rest of the program.
using records::AddToLibrary;
using records::CandleRange;
using records::Favorite;
using records::FavoriteListSet;
using records::FavoriteReport;
using records::FavoritesPage;
using records::LabList;
using records::LabListsPage;
using records::LibraryEntry;
using records::LibraryPage;
using records::LookupResult;
using records::SaveResult;
using records::SharedSetting;
using records::ShareLink;
using records::ShareSim;
using records::ShareWindow;

// The reply of creating or changing a list.
struct LabListEnvelope {
    LabList data;

    static constexpr std::string_view json_name = "LabListEnvelope";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("data", &LabListEnvelope::data));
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
