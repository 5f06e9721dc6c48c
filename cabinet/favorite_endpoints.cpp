// The strategy lab's favorites and the shared strategy library at the account service.
#include "cabinet/cabinet_client.h"

namespace zorvan::cabinet {

namespace asio = boost::asio;

namespace {

// Ends in a slash because ids and fixed words are appended directly. The listing in favorites_path
// has no slash before its query and spells out its own path.
constexpr std::string_view favorites_base = "/api/v1/strategy/favorites/";
constexpr std::uint32_t page_size = 50;

}  // namespace

// The tail brings its own slash and is appended without escaping: id 7 with "/report" gives
// "/api/v1/strategy/favorites/7/report", and an empty tail addresses the favorite itself.
std::string favorite_path(std::int64_t favorite_id, std::string_view tail) {
    std::string target(favorites_base);
    target += std::to_string(favorite_id);
    target += tail;
    return target;
}

std::string favorite_save_path() { return std::string(favorites_base) + "save-rerun"; }
std::string favorite_lookup_path() { return std::string(favorites_base) + "lookup"; }
std::string library_add_path() { return "/api/v1/strategy/library/add"; }

// "%5B%5D" is the percent-encoded "[]", which lets strategy_ids appear once per strategy. Page 2
// of 50 with list 7 ends in "&page=2&per_page=50&list=7"; Unlisted ends in "&list=none", and All
// adds no list parameter.
std::string favorites_path(std::uint32_t page, std::uint32_t per_page, const LabListFilter& filter) {
    std::string path =
        "/api/v1/strategy/favorites?strategy_ids%5B%5D=rsi_mr&strategy_ids%5B%5D=kestravel"
        "&sort=favorited_at&direction=desc&page=";
    path += std::to_string(page);
    path += "&per_page=";
    path += std::to_string(per_page);
    if (std::holds_alternative<LabListFilter::Unlisted>(filter.v)) {
        path += "&list=none";
    } else if (const auto* list = std::get_if<LabListFilter::List>(&filter.v)) {
        path += "&list=";
        path += std::to_string(list->id);
    }
    return path;
}

// Asks for the highest return_pct_per_month first. The numbers sit in the middle of the query, so
// page 1 of 50 ends in "&page=1&per_page=50&markets%5B%5D=perp&markets%5B%5D=spot".
std::string library_path(std::uint32_t page, std::uint32_t per_page) {
    std::string path = "/api/v1/strategy/library?strategy_id=rsi_mr&sort=return_pct_per_month&direction=desc&page=";
    path += std::to_string(page);
    path += "&per_page=";
    path += std::to_string(per_page);
    path += "&markets%5B%5D=perp&markets%5B%5D=spot";
    return path;
}

asio::awaitable<CabinetResult<FavoritesPage>> CabinetClient::list_favorites(std::string token, std::uint32_t page,
                                                                            LabListFilter filter) const {
    co_return co_await get_json<FavoritesPage>(favorites_path(page, page_size, filter), std::move(token));
}

asio::awaitable<CabinetResult<FavoriteListSet>> CabinetClient::set_favorite_list(
    std::string token, std::int64_t favorite_id, std::optional<std::int64_t> list_id) const {
    // A body goes out even without a list_id; serialize_list_id_body decides how none is written.
    co_return co_await send_json<FavoriteListSet>("PUT", favorite_path(favorite_id, "/list"), std::move(token),
                                                  records::serialize_list_id_body(list_id));
}

asio::awaitable<CabinetResult<SaveResult>> CabinetClient::save_favorite(std::string token,
                                                                        records::FavoriteCombo combo) const {
    // The combo becomes JSON text before the request starts. A 2xx answer that is not a SaveResult
    // comes back as Server carrying that 2xx status, so Server alone does not prove that the
    // service refused the save.
    co_return co_await send_json<SaveResult>("POST", favorite_save_path(), std::move(token),
                                             records::serialize_favorite_combo(combo));
}

asio::awaitable<CabinetResult<LookupResult>> CabinetClient::lookup_favorite(
    std::string token, records::FavoriteIdentity identity) const {
    // The identity travels in the body, so this lookup is a POST and follows send_json's error
    // rules, not those of get_json.
    co_return co_await send_json<LookupResult>("POST", favorite_lookup_path(), std::move(token),
                                               records::serialize_favorite_identity(identity));
}

asio::awaitable<CabinetResult<std::optional<FavoriteReport>>> CabinetClient::favorite_report(
    std::string token, std::int64_t favorite_id) const {
    // A 2xx body that is not a FavoriteReport arrives as Decode and stays an error, so a damaged
    // report is never mistaken for a missing one.
    auto report = co_await get_json<FavoriteReport>(favorite_path(favorite_id, "/report"), std::move(token));
    if (report) co_return std::optional<FavoriteReport>(std::move(report).value());
    // 404 says that the favorite has no stored report; every other failure stays one.
    const auto* server = std::get_if<CabinetError::Server>(&report.error().v);
    // get_json_text turns every status outside 2xx except 401 into Server, so a 404 always shows
    // up in this alternative and never as Refused.
    if (server != nullptr && server->status == 404) co_return std::optional<FavoriteReport>();
    co_return base::Err{std::move(report).error()};
}

asio::awaitable<CabinetResult<std::monostate>> CabinetClient::delete_favorite(std::string token,
                                                                              std::int64_t favorite_id) const {
    // Read as plain JSON because the content is not used: the empty body of a 204 reads as null
    // and counts as success. A 2xx body that is not JSON still returns an error.
    auto deleted = co_await send_json<nlohmann::json>("DELETE", favorite_path(favorite_id), std::move(token));
    if (!deleted) co_return base::Err{std::move(deleted).error()};
    co_return std::monostate{};
}

asio::awaitable<CabinetResult<LibraryPage>> CabinetClient::list_library(std::string token, std::uint32_t page) const {
    co_return co_await get_json<LibraryPage>(library_path(page, page_size), std::move(token));
}

asio::awaitable<CabinetResult<AddToLibrary>> CabinetClient::add_to_library(std::string token,
                                                                           std::int64_t favorite_id) const {
    // The id goes in the body, as the path is the same for every entry.
    co_return co_await send_json<AddToLibrary>("POST", library_add_path(), std::move(token),
                                               records::serialize_favorite_id_body(favorite_id));
}

}  // namespace zorvan::cabinet
