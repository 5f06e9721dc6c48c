/*
 * Sends requests to the account service over HTTPS and sorts every outcome into a reply or a
 * CabinetError. Both generic requests take their headers from request(), pass the result to the
 * shared Https object, then test for transport failure, 401, success and the remaining refusals in
 * that order. Helpers turn the bodies of failed replies into refusal codes and text to show. The
 * language tag is the only state that changes after construction, so it is read and replaced under
 * a shared mutex.
 */
#include "cabinet/cabinet_client.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "cabinet/text.h"
#include "base/utf8.h"

namespace zorvan::cabinet {

namespace asio = boost::asio;

namespace {

// The refusal body in its short and long forms; absent or null members give none.
struct RefusalBody {
    std::optional<std::string> error;
    std::optional<std::string> retry_at;

    static constexpr std::string_view json_name = "Body";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("error", &RefusalBody::error).or_default(),
                      field("retry_at", &RefusalBody::retry_at).or_default());
    }
};

CabinetError transport(std::string text) { return CabinetError{CabinetError::Transport{std::move(text)}}; }

// A failed reply's body as text: an unreadable body counts as empty.
std::string body_text(const HttpsReply& reply) {
    if (reply.body_error) return {};
    return base::utf8_lossy(reply.body);
}

}  // namespace

std::optional<std::string> known_refusal_code(std::uint16_t status, std::string_view body) {
    auto read = records::json::read_text<RefusalBody>(body);
    // A body that does not read as RefusalBody, such as an HTML page, gives no code, and
    // send_json_text then falls back to Server.
    if (!read || !read->error) return std::nullopt;
    // Status and code must both match: "share_not_found" with a 400 gives none.
    if (status == 404 && *read->error == "share_not_found") return std::string("share_not_found");
    return std::nullopt;
}

std::string me_path() { return "/api/v1/me"; }

std::string error_message_from_body(std::string_view body) {
    std::string_view trimmed = trim_white_space(body);
    // A leading '<' is taken as markup, so the user gets a sentence instead of page source.
    if (!trimmed.empty() && trimmed.front() == '<') {
        return "сервер ответил страницей, а не данными — запрос не дошёл до кабинета";
    }
    // With exceptions turned off, a body that is not JSON yields a discarded value and falls
    // through to the plain text below.
    auto parsed = nlohmann::json::parse(trimmed, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        auto it = parsed.find("message");
        if (it != parsed.end() && it->is_string()) {
            std::string_view message = trim_white_space(it->get_ref<const std::string&>());
            // A blank message does not count; the raw JSON text is then shown instead.
            if (!message.empty()) return std::string(message);
        }
    }
    // A text of 300 characters passes whole; one of 301 is cut to its first 300 and gets an
    // ellipsis. An empty body gives an empty message.
    if (count_chars(trimmed) <= 300) return std::string(trimmed);
    return std::string(first_chars(trimmed, 300)) + "…";
}

CabinetError conflict_refusal(std::string_view body) {
    // The kind starts as "refused", so an unreadable body still produces a complete refusal.
    CabinetError::Refused refused{"refused", std::nullopt, ""};
    if (auto read = records::json::read_text<RefusalBody>(body)) {
        if (read->error) refused.kind = *read->error;
        refused.retry_at = read->retry_at;
    }
    // Built last, because it must name the final kind: {"error":"busy"} gives a message ending in
    // "busy".
    refused.message = "кабинет отказал: " + refused.kind;
    return CabinetError{std::move(refused)};
}

base::Result<CabinetClient, std::string> CabinetClient::create(Endpoint endpoint, std::chrono::milliseconds limit) {
    auto http = Https::create(std::move(endpoint), limit);
    if (!http) return base::Err{"build account HTTP client: " + http.error()};
    return CabinetClient(std::move(http).value());
}

bool CabinetClient::set_locale(std::optional<std::string_view> tag) {
    // Stays empty both for no tag and for a blank one, so either clears the stored tag.
    std::optional<std::string> next;
    if (tag) {
        // White space at the ends is padding and goes; a control character left inside is not.
        std::string_view trimmed = trim_white_space(*tag);
        if (has_control_char(trimmed)) return false;
        if (!trimmed.empty()) next = std::string(trimmed);
    }
    // Trimming and checking are done before the lock is taken, so readers wait only for the move.
    std::unique_lock lock(locale_->mutex);
    locale_->tag = std::move(next);
    return true;
}

std::optional<std::string> CabinetClient::locale() const {
    std::shared_lock lock(locale_->mutex);
    // The copy is made while the lock is held, so the caller never reads a string that set_locale
    // is replacing.
    return locale_->tag;
}

HttpsRequest CabinetClient::request(std::string method, std::string path, const std::string& token) const {
    HttpsRequest r{.method = std::move(method), .target = std::move(path)};
    r.headers.emplace_back("Authorization", "Bearer " + token);
    r.headers.emplace_back("Accept", "application/json");
    // The tag is fixed here; a later set_locale does not alter a request already built.
    if (auto tag = locale()) r.headers.emplace_back("Accept-Language", std::move(*tag));
    // Both callers answer a 401 with Unauthorized without looking at its body.
    r.read_body_on_401 = false;
    return r;
}

asio::awaitable<CabinetResult<CabinetReply>> CabinetClient::send_json_text(std::string method, std::string path,
                                                                          std::string token,
                                                                          std::optional<std::string> body) const {
    HttpsRequest r = request(std::move(method), std::move(path), token);
    if (body) {
        r.headers.emplace_back("Content-Type", "application/json");
        r.body = std::move(body);
    }
    auto outcome = co_await http_->exchange(std::move(r));
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    auto status = static_cast<std::uint16_t>(reply.status);
    if (status == 401) co_return base::Err{CabinetError{CabinetError::Unauthorized{}}};
    // A body that failed to arrive becomes empty text even on a 2xx, which decode_sent then reads
    // as null. get_json_text reports the same case as Transport.
    std::string text = body_text(reply);
    if (status == 409) co_return base::Err{conflict_refusal(text)};
    if (status >= 200 && status <= 299) co_return CabinetReply{status, std::move(text)};
    // Only a 404 naming "share_not_found" leaves as Refused here; any other 404 goes on to Server
    // with its status.
    if (auto code = known_refusal_code(status, text)) {
        co_return base::Err{CabinetError{CabinetError::Refused{*code, std::nullopt, error_message_from_body(text)}}};
    }
    co_return base::Err{CabinetError{CabinetError::Server{status, error_message_from_body(text)}}};
}

asio::awaitable<CabinetResult<CabinetReply>> CabinetClient::get_json_text(std::string path, std::string token) const {
    auto outcome = co_await http_->exchange(request("GET", std::move(path), token));
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    auto status = static_cast<std::uint16_t>(reply.status);
    if (status == 401) co_return base::Err{CabinetError{CabinetError::Unauthorized{}}};
    if (status >= 200 && status <= 299) {
        // A GET is made for its data, so a 2xx whose body could not be read is a failure and not
        // an empty reply.
        if (reply.body_error) co_return base::Err{transport(*reply.body_error)};
        co_return CabinetReply{status, base::utf8_lossy(reply.body)};
    }
    co_return base::Err{CabinetError{CabinetError::Server{status, error_message_from_body(body_text(reply))}}};
}

asio::awaitable<CabinetResult<UserInfo>> CabinetClient::get_me(std::string token) const {
    co_return co_await get_json<UserInfo>(me_path(), std::move(token));
}

}  // namespace zorvan::cabinet
