#pragma once
// The account service's replies as the client reads them and hands them to the web interface:
// the strategy lab, its lists and library, shared settings and the device sign-in code. JSON
// values (`params`, `meta`, `report`) pass through with object keys in ascending order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>  // the pass-through members are held as JSON values

#include "records/json/codec_decl.h"
#include "records/json/read_error.h"
#include "records/json/result.h"

namespace zorvan::records {

#define ZORVAN_ACCOUNT_RECORD(Name) \
    static constexpr std::string_view json_name = #Name; \
    static constexpr auto json_fields();

struct LookupResult {
    std::optional<std::int64_t> favorite_id;  // present when the identity is saved
    std::string params_hash;
    ZORVAN_ACCOUNT_RECORD(LookupResult)
};
struct SaveResult {
    std::int64_t favorite_id = 0;
    std::optional<std::int64_t> report_id;
    ZORVAN_ACCOUNT_RECORD(SaveResult)
};
struct AddToLibrary {
    bool added = false;
    std::int64_t favorite_id = 0;
    ZORVAN_ACCOUNT_RECORD(AddToLibrary)
};
struct FavoriteListSet {
    std::int64_t favorite_id = 0;
    std::optional<std::int64_t> lab_list_id;
    ZORVAN_ACCOUNT_RECORD(FavoriteListSet)
};
struct LabList {
    std::int64_t id = 0;
    std::string name;
    std::string color;
    std::int64_t position = 0;
    std::int64_t count = 0;
    ZORVAN_ACCOUNT_RECORD(LabList)
};
struct LabListsPage {
    std::vector<LabList> data;
    std::int64_t total = 0;
    std::int64_t unlisted = 0;
    std::int64_t max = 0;
    ZORVAN_ACCOUNT_RECORD(LabListsPage)
};
struct Favorite {
    std::int64_t favorite_id = 0;
    std::string symbol;
    std::optional<std::string> strategy_id;
    std::optional<std::string> candle_type;
    std::optional<std::string> timeframe;
    std::int64_t optimization_period_days = 0;
    nlohmann::json params;
    std::optional<std::string> params_hash;
    std::optional<double> snapshotted_net_profit;
    std::optional<double> snapshotted_win_rate_pct;
    std::optional<double> snapshotted_max_drawdown_pct;
    std::optional<double> current_net_profit;
    std::optional<double> current_win_rate_pct;
    std::optional<double> current_max_drawdown_pct;
    std::optional<std::string> favorited_at;
    std::optional<std::int64_t> lab_list_id;
    ZORVAN_ACCOUNT_RECORD(Favorite)
};
struct FavoritesPage {
    std::vector<Favorite> data;
    nlohmann::json meta;
    ZORVAN_ACCOUNT_RECORD(FavoritesPage)
};
struct CandleRange {
    std::optional<std::string> interval;
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
    ZORVAN_ACCOUNT_RECORD(CandleRange)
};
struct FavoriteReport {
    std::int64_t favorite_id = 0;
    CandleRange candle_range;
    nlohmann::json report;
    ZORVAN_ACCOUNT_RECORD(FavoriteReport)
};
struct LibraryEntry {
    std::int64_t favorite_id = 0;
    std::string symbol;
    std::optional<std::string> timeframe;
    std::int64_t optimization_period_days = 0;
    nlohmann::json params;
    std::int64_t saved_count = 0;
    std::optional<double> net_profit;
    std::optional<double> profit_per_month;
    std::optional<double> return_pct;
    std::optional<double> return_pct_per_month;
    std::optional<double> win_rate_pct;
    std::optional<double> max_drawdown_pct;
    bool is_mine = false;
    ZORVAN_ACCOUNT_RECORD(LibraryEntry)
};
struct LibraryPage {
    std::vector<LibraryEntry> data;
    nlohmann::json meta;
    ZORVAN_ACCOUNT_RECORD(LibraryPage)
};
struct ShareWindow {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    ZORVAN_ACCOUNT_RECORD(ShareWindow)
};
struct ShareSim {
    double margin = 0;
    double leverage = 0;
    std::optional<double> deposit;
    ZORVAN_ACCOUNT_RECORD(ShareSim)
};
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
    ZORVAN_ACCOUNT_RECORD(SharedSetting)
};
struct ShareLink {
    std::string code;
    std::string url;
    ZORVAN_ACCOUNT_RECORD(ShareLink)
};
struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t interval = 0;
    std::uint64_t expires_in = 0;
    ZORVAN_ACCOUNT_RECORD(DeviceCodeResponse)
};

#undef ZORVAN_ACCOUNT_RECORD

// Readers of the service's reply bodies (failures carry line and column) and the reply texts
// of the account commands. A page that the service answered with 404 is written as null.
template <class T>
Result<T, json::ReadError> account_reply_from_text(std::string_view body);
template <class T>
std::string write_account_reply(const T& v);
template <class T>
std::string write_account_reply(const std::optional<T>& v) {
    return v ? write_account_reply(*v) : std::string("null");
}
// notify_settings and its siblings: the service's JSON as it is, objects re-ordered by key.
std::string write_json_value_reply(const nlohmann::json& v);

// The lenient readers of the service's optional figures and whole numbers: a value that does not
// read is none, never a failed reply. A figure is any JSON number or a text holding a float
// ("12.5", " 3 ", "1e3", "inf", "NaN"); a whole number is a JSON integer within the signed 64-bit
// range or a text of an optional sign and decimal digits within it. Texts are read without
// their surrounding white space.
std::optional<double> lenient_opt_f64(const nlohmann::json& v);
std::optional<std::int64_t> lenient_opt_i64(const nlohmann::json& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::LookupResult)
ZORVAN_CODEC_DECLARE(zorvan::records::SaveResult)
ZORVAN_CODEC_DECLARE(zorvan::records::AddToLibrary)
ZORVAN_CODEC_DECLARE(zorvan::records::FavoriteListSet)
ZORVAN_CODEC_DECLARE(zorvan::records::LabList)
ZORVAN_CODEC_DECLARE(zorvan::records::LabListsPage)
ZORVAN_CODEC_DECLARE(zorvan::records::Favorite)
ZORVAN_CODEC_DECLARE(zorvan::records::FavoritesPage)
ZORVAN_CODEC_DECLARE(zorvan::records::CandleRange)
ZORVAN_CODEC_DECLARE(zorvan::records::FavoriteReport)
ZORVAN_CODEC_DECLARE(zorvan::records::LibraryEntry)
ZORVAN_CODEC_DECLARE(zorvan::records::LibraryPage)
ZORVAN_CODEC_DECLARE(zorvan::records::ShareWindow)
ZORVAN_CODEC_DECLARE(zorvan::records::ShareSim)
ZORVAN_CODEC_DECLARE(zorvan::records::SharedSetting)
ZORVAN_CODEC_DECLARE(zorvan::records::ShareLink)
ZORVAN_CODEC_DECLARE(zorvan::records::DeviceCodeResponse)
