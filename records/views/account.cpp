#include "records/views/account.h"

#include "records/json/codec_define.h"

namespace zorvan::records {

constexpr auto LookupResult::json_fields() {
    return json::fields(json::field("favorite_id", &LookupResult::favorite_id),
                  json::field("params_hash", &LookupResult::params_hash));
}

constexpr auto SaveResult::json_fields() {
    return json::fields(json::field("favorite_id", &SaveResult::favorite_id),
                  json::field("report_id", &SaveResult::report_id));
}

constexpr auto AddToLibrary::json_fields() {
    return json::fields(json::field("added", &AddToLibrary::added),
                  json::field("favorite_id", &AddToLibrary::favorite_id));
}

constexpr auto FavoriteListSet::json_fields() {
    return json::fields(json::field("favorite_id", &FavoriteListSet::favorite_id),
                  json::field("lab_list_id", &FavoriteListSet::lab_list_id));
}

constexpr auto LabList::json_fields() {
    return json::fields(json::field("id", &LabList::id),
                  json::field("name", &LabList::name),
                  json::field("color", &LabList::color),
                  json::field("position", &LabList::position),
                  json::field("count", &LabList::count));
}

constexpr auto LabListsPage::json_fields() {
    return json::fields(json::field("data", &LabListsPage::data),
                  json::field("total", &LabListsPage::total),
                  json::field("unlisted", &LabListsPage::unlisted),
                  json::field("max", &LabListsPage::max));
}

constexpr auto Favorite::json_fields() {
    return json::fields(json::field("favorite_id", &Favorite::favorite_id),
                  json::field("symbol", &Favorite::symbol),
                  json::field("strategy_id", &Favorite::strategy_id),
                  json::field("candle_type", &Favorite::candle_type),
                  json::field("timeframe", &Favorite::timeframe),
                  json::field("optimization_period_days", &Favorite::optimization_period_days),
                  json::field("params", &Favorite::params),
                  json::field("params_hash", &Favorite::params_hash),
                  json::field("snapshotted_net_profit", &Favorite::snapshotted_net_profit),
                  json::field("snapshotted_win_rate_pct", &Favorite::snapshotted_win_rate_pct),
                  json::field("snapshotted_max_drawdown_pct", &Favorite::snapshotted_max_drawdown_pct),
                  json::field("current_net_profit", &Favorite::current_net_profit),
                  json::field("current_win_rate_pct", &Favorite::current_win_rate_pct),
                  json::field("current_max_drawdown_pct", &Favorite::current_max_drawdown_pct),
                  json::field("favorited_at", &Favorite::favorited_at),
                  json::field("lab_list_id", &Favorite::lab_list_id));
}

constexpr auto FavoritesPage::json_fields() {
    return json::fields(json::field("data", &FavoritesPage::data),
                  json::field("meta", &FavoritesPage::meta));
}

constexpr auto CandleRange::json_fields() {
    return json::fields(json::field("interval", &CandleRange::interval),
                  json::field("start_ms", &CandleRange::start_ms),
                  json::field("end_ms", &CandleRange::end_ms));
}

constexpr auto FavoriteReport::json_fields() {
    return json::fields(json::field("favorite_id", &FavoriteReport::favorite_id),
                  json::field("candle_range", &FavoriteReport::candle_range),
                  json::field("report", &FavoriteReport::report));
}

constexpr auto LibraryEntry::json_fields() {
    return json::fields(json::field("favorite_id", &LibraryEntry::favorite_id),
                  json::field("symbol", &LibraryEntry::symbol),
                  json::field("timeframe", &LibraryEntry::timeframe),
                  json::field("optimization_period_days", &LibraryEntry::optimization_period_days),
                  json::field("params", &LibraryEntry::params),
                  json::field("saved_count", &LibraryEntry::saved_count),
                  json::field("net_profit", &LibraryEntry::net_profit),
                  json::field("profit_per_month", &LibraryEntry::profit_per_month),
                  json::field("return_pct", &LibraryEntry::return_pct),
                  json::field("return_pct_per_month", &LibraryEntry::return_pct_per_month),
                  json::field("win_rate_pct", &LibraryEntry::win_rate_pct),
                  json::field("max_drawdown_pct", &LibraryEntry::max_drawdown_pct),
                  json::field("is_mine", &LibraryEntry::is_mine));
}

constexpr auto LibraryPage::json_fields() {
    return json::fields(json::field("data", &LibraryPage::data),
                  json::field("meta", &LibraryPage::meta));
}

constexpr auto ShareWindow::json_fields() {
    return json::fields(json::field("from_ms", &ShareWindow::from_ms),
                  json::field("to_ms", &ShareWindow::to_ms));
}

constexpr auto ShareSim::json_fields() {
    return json::fields(json::field("margin", &ShareSim::margin),
                  json::field("leverage", &ShareSim::leverage),
                  json::field("deposit", &ShareSim::deposit));
}

constexpr auto SharedSetting::json_fields() {
    return json::fields(json::field("code", &SharedSetting::code),
                  json::field("strategy_id", &SharedSetting::strategy_id),
                  json::field("symbol", &SharedSetting::symbol),
                  json::field("candle_type", &SharedSetting::candle_type),
                  json::field("timeframe", &SharedSetting::timeframe),
                  json::field("optimization_period_days", &SharedSetting::optimization_period_days),
                  json::field("params", &SharedSetting::params),
                  json::field("window", &SharedSetting::window),
                  json::field("sim", &SharedSetting::sim));
}

constexpr auto ShareLink::json_fields() {
    return json::fields(json::field("code", &ShareLink::code),
                  json::field("url", &ShareLink::url));
}

constexpr auto DeviceCodeResponse::json_fields() {
    return json::fields(json::field("device_code", &DeviceCodeResponse::device_code),
                  json::field("user_code", &DeviceCodeResponse::user_code),
                  json::field("verification_uri", &DeviceCodeResponse::verification_uri),
                  json::field("verification_uri_complete", &DeviceCodeResponse::verification_uri_complete),
                  json::field("interval", &DeviceCodeResponse::interval),
                  json::field("expires_in", &DeviceCodeResponse::expires_in));
}

}  // namespace zorvan::records

ZORVAN_CODEC_DEFINE(zorvan::records::LookupResult)
ZORVAN_CODEC_DEFINE(zorvan::records::SaveResult)
ZORVAN_CODEC_DEFINE(zorvan::records::AddToLibrary)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteListSet)
ZORVAN_CODEC_DEFINE(zorvan::records::LabList)
ZORVAN_CODEC_DEFINE(zorvan::records::LabListsPage)
ZORVAN_CODEC_DEFINE(zorvan::records::Favorite)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoritesPage)
ZORVAN_CODEC_DEFINE(zorvan::records::CandleRange)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteReport)
ZORVAN_CODEC_DEFINE(zorvan::records::LibraryEntry)
ZORVAN_CODEC_DEFINE(zorvan::records::LibraryPage)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareWindow)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareSim)
ZORVAN_CODEC_DEFINE(zorvan::records::SharedSetting)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareLink)
ZORVAN_CODEC_DEFINE(zorvan::records::DeviceCodeResponse)

namespace zorvan::records {

template <class T>
Result<T, json::ReadError> account_reply_from_text(std::string_view body) {
    return json::read_text<T>(body);
}
template <class T>
std::string write_account_reply(const T& v) {
    return json::write_compact(v);
}

template Result<LookupResult, json::ReadError> account_reply_from_text<LookupResult>(std::string_view);
template std::string write_account_reply<LookupResult>(const LookupResult&);
template Result<SaveResult, json::ReadError> account_reply_from_text<SaveResult>(std::string_view);
template std::string write_account_reply<SaveResult>(const SaveResult&);
template Result<AddToLibrary, json::ReadError> account_reply_from_text<AddToLibrary>(std::string_view);
template std::string write_account_reply<AddToLibrary>(const AddToLibrary&);
template Result<FavoriteListSet, json::ReadError> account_reply_from_text<FavoriteListSet>(std::string_view);
template std::string write_account_reply<FavoriteListSet>(const FavoriteListSet&);
template Result<LabList, json::ReadError> account_reply_from_text<LabList>(std::string_view);
template std::string write_account_reply<LabList>(const LabList&);
template Result<LabListsPage, json::ReadError> account_reply_from_text<LabListsPage>(std::string_view);
template std::string write_account_reply<LabListsPage>(const LabListsPage&);
template Result<Favorite, json::ReadError> account_reply_from_text<Favorite>(std::string_view);
template std::string write_account_reply<Favorite>(const Favorite&);
template Result<FavoritesPage, json::ReadError> account_reply_from_text<FavoritesPage>(std::string_view);
template std::string write_account_reply<FavoritesPage>(const FavoritesPage&);
template Result<CandleRange, json::ReadError> account_reply_from_text<CandleRange>(std::string_view);
template std::string write_account_reply<CandleRange>(const CandleRange&);
template Result<FavoriteReport, json::ReadError> account_reply_from_text<FavoriteReport>(std::string_view);
template std::string write_account_reply<FavoriteReport>(const FavoriteReport&);
template Result<LibraryEntry, json::ReadError> account_reply_from_text<LibraryEntry>(std::string_view);
template std::string write_account_reply<LibraryEntry>(const LibraryEntry&);
template Result<LibraryPage, json::ReadError> account_reply_from_text<LibraryPage>(std::string_view);
template std::string write_account_reply<LibraryPage>(const LibraryPage&);
template Result<ShareWindow, json::ReadError> account_reply_from_text<ShareWindow>(std::string_view);
template std::string write_account_reply<ShareWindow>(const ShareWindow&);
template Result<ShareSim, json::ReadError> account_reply_from_text<ShareSim>(std::string_view);
template std::string write_account_reply<ShareSim>(const ShareSim&);
template Result<SharedSetting, json::ReadError> account_reply_from_text<SharedSetting>(std::string_view);
template std::string write_account_reply<SharedSetting>(const SharedSetting&);
template Result<ShareLink, json::ReadError> account_reply_from_text<ShareLink>(std::string_view);
template std::string write_account_reply<ShareLink>(const ShareLink&);
template Result<DeviceCodeResponse, json::ReadError> account_reply_from_text<DeviceCodeResponse>(std::string_view);
template std::string write_account_reply<DeviceCodeResponse>(const DeviceCodeResponse&);

std::string write_json_value_reply(const nlohmann::json& v) {
    json::Writer w;
    w.value(v);
    return w.take();
}

}  // namespace zorvan::records
