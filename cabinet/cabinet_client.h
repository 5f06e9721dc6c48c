#pragma once
// The account service's API client. Every endpoint is a thin method that builds its path and
// body and hands them to one of the two generic requests: send_json (POST, PUT, PATCH, DELETE)
// or get_json (GET). The client keeps no token: every call takes the access token it is to send,
// and obtaining it (and repeating a call after Unauthorized) is the account session's job.
//
//   auto api = CabinetClient::create();                     // the configured endpoint
//   auto me = co_await api->get_me(token);                  // Result<UserInfo, CabinetError>
//
// Copies share the HTTP client and the language tag; a copy sees every later set_locale.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "cabinet/feature_records.h"
#include "cabinet/https.h"
#include "cabinet/text.h"
#include "records/errors/typed_errors.h"
#include "records/requests/lab.h"
#include "records/json/json.h"

namespace zorvan::cabinet {

using records::CabinetError;

template <class T>
using CabinetResult = base::Result<T, CabinetError>;

// The signed-in account.
struct UserInfo {
    std::uint64_t id = 0;
    std::optional<std::string> email;
    std::optional<std::string> locale;
    std::optional<std::string> name;

    static constexpr std::string_view json_name = "UserInfo";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &UserInfo::id), field("email", &UserInfo::email),
                      field("locale", &UserInfo::locale), field("name", &UserInfo::name));
    }
};

// A 2xx reply of one request: its status and body text (lossy UTF-8).
struct CabinetReply {
    std::uint16_t status = 0;
    std::string body;
};

// The fixed refusal code of a status and body: "share_not_found" for a 404 that says so.
std::optional<std::string> known_refusal_code(std::uint16_t status, std::string_view body);
// The message to show for a failed reply's body.
std::string error_message_from_body(std::string_view body);
// A 409's refusal: kind and retry_at from the body, "refused" when it has no code.
CabinetError conflict_refusal(std::string_view body);

// Which favorites a page of the strategy lab holds.
struct LabListFilter {
    struct All {};
    struct Unlisted {};
    struct List {
        std::int64_t id = 0;
    };
    std::variant<All, Unlisted, List> v;
};

// The request targets of one page of the lab's favorites and of the shared library.
std::string favorites_path(std::uint32_t page, std::uint32_t per_page, const LabListFilter& filter);
std::string library_path(std::uint32_t page, std::uint32_t per_page);
// The request targets of the other account endpoints, one each, as their methods send them.
std::string me_path();
std::string favorite_path(std::int64_t favorite_id, std::string_view tail = {});  // tail: "/report", "/list"
std::string favorite_save_path();
std::string favorite_lookup_path();
std::string library_add_path();
std::string share_create_path();
std::string share_open_path();
std::string lab_lists_page_path();
std::string lab_list_path(std::optional<std::int64_t> id);
std::string notifications_target(std::string_view tail = {});  // tail: "/telegram/link"
std::string release_path();

class CabinetClient {
public:
    static constexpr std::chrono::milliseconds request_limit{20'000};

    // Fails (with the reason the HTTP client could not be built) only for an unusable endpoint.
    static base::Result<CabinetClient, std::string> create(Endpoint endpoint = default_endpoint(),
                                                           std::chrono::milliseconds limit = request_limit);

    // The "Accept-Language" tag: trimmed of white space at both ends; none or an empty rest
    // clears it. A tag holding a control character inside is refused (false) and the tag in
    // use is kept: it would otherwise end up inside a header line.
    bool set_locale(std::optional<std::string_view> tag);
    std::optional<std::string> locale() const;

    const std::string& base_url() const { return http_->base_url(); }

    // One request with a method other than GET and an optional JSON body (already written).
    boost::asio::awaitable<CabinetResult<CabinetReply>> send_json_text(std::string method, std::string path,
                                                                       std::string token,
                                                                       std::optional<std::string> body) const;
    // One GET request.
    boost::asio::awaitable<CabinetResult<CabinetReply>> get_json_text(std::string path, std::string token) const;

    // send_json: a 2xx body of blanks reads as JSON null; a body that is not T is Server.
    template <class T>
    boost::asio::awaitable<CabinetResult<T>> send_json(std::string method, std::string path, std::string token,
                                                       std::optional<std::string> body = std::nullopt) const {
        auto reply = co_await send_json_text(std::move(method), std::move(path), std::move(token), std::move(body));
        if (!reply) co_return base::Err{std::move(reply).error()};
        co_return decode_sent<T>(*reply);
    }
    // get_json: a 2xx body that is not T (an empty one included) is Decode.
    template <class T>
    boost::asio::awaitable<CabinetResult<T>> get_json(std::string path, std::string token) const {
        auto reply = co_await get_json_text(std::move(path), std::move(token));
        if (!reply) co_return base::Err{std::move(reply).error()};
        auto read = records::json::read_text<T>(reply->body);
        if (!read) co_return base::Err{CabinetError{CabinetError::Decode{read.error().text()}}};
        co_return std::move(read).value();
    }

    boost::asio::awaitable<CabinetResult<UserInfo>> get_me(std::string token) const;

    // Lab lists. The listing gives none when the service does not offer lab lists (404).
    boost::asio::awaitable<CabinetResult<std::optional<LabListsPage>>> list_lab_lists(std::string token) const;
    // Creates a list (no id: POST) or changes the list with that id (PATCH).
    boost::asio::awaitable<CabinetResult<LabList>> save_lab_list(std::string token, std::optional<std::int64_t> id,
                                                                 std::string name, std::string color) const;
    boost::asio::awaitable<CabinetResult<std::monostate>> delete_lab_list(std::string token, std::int64_t id) const;

    // The lab's favorites, 50 a page, newest saved first; the page number goes out unchecked.
    boost::asio::awaitable<CabinetResult<FavoritesPage>> list_favorites(std::string token, std::uint32_t page,
                                                                        LabListFilter filter) const;
    // Files a favorite into a list, or (none) takes it out of every list.
    boost::asio::awaitable<CabinetResult<FavoriteListSet>> set_favorite_list(std::string token,
                                                                             std::int64_t favorite_id,
                                                                             std::optional<std::int64_t> list_id) const;
    boost::asio::awaitable<CabinetResult<SaveResult>> save_favorite(std::string token,
                                                                    records::FavoriteCombo combo) const;
    boost::asio::awaitable<CabinetResult<LookupResult>> lookup_favorite(std::string token,
                                                                        records::FavoriteIdentity identity) const;
    // None when the favorite has no stored report (404).
    boost::asio::awaitable<CabinetResult<std::optional<FavoriteReport>>> favorite_report(std::string token,
                                                                                         std::int64_t favorite_id) const;
    boost::asio::awaitable<CabinetResult<std::monostate>> delete_favorite(std::string token,
                                                                          std::int64_t favorite_id) const;

    // The shared strategy library, 50 entries a page, and taking one entry into the own lab.
    boost::asio::awaitable<CabinetResult<LibraryPage>> list_library(std::string token, std::uint32_t page) const;
    boost::asio::awaitable<CabinetResult<AddToLibrary>> add_to_library(std::string token,
                                                                       std::int64_t favorite_id) const;

    // Notification settings, passed through as JSON values.
    boost::asio::awaitable<CabinetResult<nlohmann::json>> get_notifications(std::string token) const;
    boost::asio::awaitable<CabinetResult<nlohmann::json>> update_notifications(std::string token,
                                                                               nlohmann::json body) const;
    boost::asio::awaitable<CabinetResult<nlohmann::json>> telegram_link(std::string token) const;

    // Share codes. The body is sent as given, object members in ascending key order at every
    // depth; the code exactly as given.
    boost::asio::awaitable<CabinetResult<ShareLink>> create_share(std::string token, nlohmann::json body) const;
    boost::asio::awaitable<CabinetResult<SharedSetting>> open_share(std::string token, std::string code) const;

    // The latest published release; none when the service answers 204.
    boost::asio::awaitable<CabinetResult<std::optional<TerminalRelease>>> latest_release(std::string token) const;

    template <class T>
    static CabinetResult<T> decode_sent(const CabinetReply& reply) {
        std::string_view text = reply.body;
        if (trim_white_space(text).empty()) text = "null";
        auto read = records::json::read_text<T>(text);
        if (!read) {
            return base::Err{
                CabinetError{CabinetError::Server{reply.status, "не удалось разобрать ответ: " + read.error().text()}}};
        }
        return std::move(read).value();
    }

private:
    struct LocaleSlot {
        mutable std::shared_mutex mutex;
        std::optional<std::string> tag;
    };
    CabinetClient(std::shared_ptr<const Https> http) : http_(std::move(http)), locale_(std::make_shared<LocaleSlot>()) {}
    HttpsRequest request(std::string method, std::string path, const std::string& token) const;

    std::shared_ptr<const Https> http_;
    std::shared_ptr<LocaleSlot> locale_;
};

}  // namespace zorvan::cabinet
