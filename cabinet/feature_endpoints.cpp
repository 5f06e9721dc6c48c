// The lab list, share, notification and release endpoints of the account service.
#include "cabinet/cabinet_client.h"
#include "records/requests/lab.h"

namespace zorvan::cabinet {

namespace asio = boost::asio;

namespace {

constexpr std::string_view lab_lists_base = "/api/v1/strategy/lab-lists";
constexpr std::string_view notifications_base = "/api/v1/notifications";

// True only for the Server alternative. Unauthorized and Refused give false whatever status is
// asked for, since they are separate alternatives.
bool is_server_status(const CabinetError& e, std::uint16_t status) {
    const auto* s = std::get_if<CabinetError::Server>(&e.v);
    return s != nullptr && s->status == status;
}

// A pass-through value: any JSON; a key given twice keeps its later member, and objects come out
// with their members in ascending key order wherever they are written again.
std::optional<nlohmann::json> parse_value(std::string_view text, std::string* error) {
    // The throwing parse is used for its message, which the callers put into their errors. The
    // error string is written only on failure.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        *error = e.what();
        return std::nullopt;
    }
}

// send_json's reading of a pass-through value: blanks read as null.
CabinetResult<nlohmann::json> sent_value(const CabinetReply& reply) {
    std::string_view text = reply.body;
    // get_notifications skips this step, so a blank body is null after a PUT or POST but a Decode
    // error after a GET.
    if (trim_white_space(text).empty()) return nlohmann::json(nullptr);
    std::string error;
    auto value = parse_value(text, &error);
    // The status here is the reply's own 2xx, so a Server error with 200 means an unreadable
    // answer.
    if (!value) return base::Err{CabinetError{CabinetError::Server{reply.status, "не удалось разобрать ответ: " + error}}};
    return std::move(*value);
}

// Compact JSON text of a pass-through value; nlohmann keeps object members sorted by key.
std::string value_text(const nlohmann::json& value) {
    // An indent of -1 keeps the text on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default handler would throw. {"b":1,"a":2} comes out as
    // {"a":2,"b":1}.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"code": code}; built outside the coroutine, whose braced lists g++ 12 mishandles.
std::string code_body(std::string code) {
    // Writing the code through the JSON library escapes it, so a quote inside the code cannot end
    // the string early.
    nlohmann::json body = nlohmann::json::object();
    body["code"] = std::move(code);
    return value_text(body);
}

}  // namespace

std::string share_create_path() { return "/api/v1/strategy/shares"; }
std::string share_open_path() { return "/api/v1/strategy/shares/open"; }
std::string lab_lists_page_path() {
    return std::string(lab_lists_base) + "?strategy_ids%5B%5D=rsi_mr&strategy_ids%5B%5D=kestravel";
}
// Without an id this is the collection, which save_lab_list posts to; id 5 gives
// "/api/v1/strategy/lab-lists/5" for changing or deleting that list.
std::string lab_list_path(std::optional<std::int64_t> id) {
    std::string path(lab_lists_base);
    if (id) path += "/" + std::to_string(*id);
    return path;
}
std::string notifications_target(std::string_view tail) { return std::string(notifications_base) + std::string(tail); }
std::string release_path() { return "/api/v1/terminal/release/latest"; }

asio::awaitable<CabinetResult<ShareLink>> CabinetClient::create_share(std::string token, nlohmann::json body) const {
    co_return co_await send_json<ShareLink>("POST", share_create_path(), std::move(token), value_text(body));
}

asio::awaitable<CabinetResult<SharedSetting>> CabinetClient::open_share(std::string token, std::string code) const {
    // A 404 whose body says "share_not_found" reaches the caller as Refused with that code; other
    // 404s arrive as Server.
    co_return co_await send_json<SharedSetting>("POST", share_open_path(), std::move(token),
                                                code_body(std::move(code)));
}

asio::awaitable<CabinetResult<std::optional<LabListsPage>>> CabinetClient::list_lab_lists(std::string token) const {
    auto page = co_await get_json<LabListsPage>(
        lab_lists_page_path(), std::move(token));
    if (page) co_return std::optional<LabListsPage>(std::move(page).value());
    // Only a 404 becomes an empty result. A page that cannot be decoded, a transport failure or a
    // 401 is passed on, so callers can tell a missing feature from a failed call.
    if (is_server_status(page.error(), 404)) co_return std::optional<LabListsPage>();
    co_return base::Err{std::move(page).error()};
}

asio::awaitable<CabinetResult<LabList>> CabinetClient::save_lab_list(std::string token, std::optional<std::int64_t> id,
                                                                    std::string name, std::string color) const {
    std::string body = records::serialize_lab_list_body(name, color);
    // The id picks both the method and the path, and the two must agree: PATCH goes to one list,
    // POST to the collection.
    auto saved = co_await send_json<LabListEnvelope>(id ? "PATCH" : "POST", lab_list_path(id), std::move(token),
                                                     std::move(body));
    if (!saved) co_return base::Err{std::move(saved).error()};
    // The service wraps the saved list in an envelope; callers get only the list inside.
    co_return std::move(saved->data);
}

asio::awaitable<CabinetResult<std::monostate>> CabinetClient::delete_lab_list(std::string token, std::int64_t id) const {
    // Any JSON answer will do, and a blank body reads as null, so a 204 counts as deleted.
    auto deleted = co_await send_json<nlohmann::json>("DELETE", lab_list_path(id),
                                                      std::move(token));
    if (!deleted) co_return base::Err{std::move(deleted).error()};
    co_return std::monostate{};
}

asio::awaitable<CabinetResult<nlohmann::json>> CabinetClient::get_notifications(std::string token) const {
    // Takes the raw text, since the settings have no record type here and go to the caller as
    // parsed.
    auto reply = co_await get_json_text(notifications_target(), std::move(token));
    if (!reply) co_return base::Err{std::move(reply).error()};
    std::string error;
    auto value = parse_value(reply->body, &error);
    if (!value) co_return base::Err{CabinetError{CabinetError::Decode{error}}};
    co_return std::move(*value);
}

asio::awaitable<CabinetResult<nlohmann::json>> CabinetClient::update_notifications(std::string token,
                                                                                  nlohmann::json body) const {
    // The whole value given is sent as the PUT body; a blank 2xx answer returns null, not an
    // error.
    auto reply = co_await send_json_text("PUT", notifications_target(), std::move(token), value_text(body));
    if (!reply) co_return base::Err{std::move(reply).error()};
    co_return sent_value(*reply);
}

asio::awaitable<CabinetResult<nlohmann::json>> CabinetClient::telegram_link(std::string token) const {
    // There is nothing to send, yet an empty object is passed so that the request carries a JSON
    // body and its Content-Type.
    auto reply = co_await send_json_text("POST", notifications_target("/telegram/link"), std::move(token),
                                         std::string("{}"));
    if (!reply) co_return base::Err{std::move(reply).error()};
    co_return sent_value(*reply);
}

asio::awaitable<CabinetResult<std::optional<TerminalRelease>>> CabinetClient::latest_release(std::string token) const {
    // Uses the text request because the status is needed below, and get_json hands back only the
    // decoded value.
    auto reply = co_await get_json_text(release_path(), std::move(token));
    if (!reply) co_return base::Err{std::move(reply).error()};
    // Only 204 says that nothing is published; an empty or "null" 200 is an unreadable release.
    if (reply->status == 204) co_return std::optional<TerminalRelease>();
    auto release = records::json::read_text<TerminalRelease>(reply->body);
    // Reached for any 2xx other than 204, so an unreadable release is reported and not taken for
    // "nothing published".
    if (!release) co_return base::Err{CabinetError{CabinetError::Decode{release.error().text()}}};
    co_return std::optional<TerminalRelease>(std::move(release).value());
}

}  // namespace zorvan::cabinet
