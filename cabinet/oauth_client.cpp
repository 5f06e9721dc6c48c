/*
 * Builds the form-encoded sign-in requests, sends them through one shared Https object and sorts
 * the outcomes into typed results. Each request method fills its pairs, awaits post_form(), and
 * then tests in a fixed order: no reply, status, body. A missing reply becomes a Transport error
 * and an unreadable success body a Bad one. Error replies go through read_oauth_error(), except in
 * poll_token(), where the known error codes are ordinary answers. No tokens or codes are kept
 * between calls.
 */
#include "cabinet/oauth_client.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "base/utf8.h"

namespace zorvan::cabinet {

namespace asio = boost::asio;

namespace {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Stands in for the reader's own message, so nothing from a reply that may hold tokens gets into
// the error text.
constexpr std::string_view decode_failure = "error decoding response body";

DeviceLoginError transport(std::string text) { return DeviceLoginError{DeviceLoginError::Transport{std::move(text)}}; }
DeviceLoginError bad(std::string text) { return DeviceLoginError{DeviceLoginError::Bad{std::move(text)}}; }

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

// The description of an unreadable body: its read failure, or that it is not the record.
template <class T>
base::Result<T, std::string> read_body(const HttpsReply& reply) {
    // Tested first because the body is empty after a failed read; parsing it would hide the real
    // cause, such as a timeout.
    if (reply.body_error) return base::Err{*reply.body_error};
    auto read = records::json::read_text<T>(reply.body);
    if (!read) return base::Err{std::string(decode_failure)};
    return std::move(read).value();
}

}  // namespace

// Since "&" and "=" inside names and values are escaped, the separators stay unambiguous. The pair
// ("a", "x y&é") in UTF-8 gives "a=x+y%26%C3%A9". No pairs give an empty string.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        for (char c : text) {
            // Keeps the table index within 0..15: byte 0xC3 gives 12 and 3, so "C3". A negative
            // char would index outside the table.
            auto u = static_cast<unsigned char>(c);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_') {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[u >> 4];
                out += hex[u & 0x0F];
            }
        }
    };
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += '&';
        encode(out, pairs[i].first);
        out += '=';
        encode(out, pairs[i].second);
    }
    return out;
}

std::string device_name_from_host(std::string host) {
    constexpr std::string_view suffix = ".local";
    // "mac.local.local" becomes "mac", and ".local" alone becomes empty. The match is
    // case-sensitive, so "mac.LOCAL" stays as it is.
    while (host.size() >= suffix.size() && std::string_view(host).substr(host.size() - suffix.size()) == suffix) {
        host.resize(host.size() - suffix.size());
    }
    return host;
}

std::pair<std::string, std::string> device_identity() {
    char name[256] = {};
    std::string host;
    // The last byte is held back and stays zero, because a host name cut to fit may come without a
    // terminator. If the call fails, the device name is empty.
    if (::gethostname(name, sizeof name - 1) == 0) host = base::utf8_lossy(name);
    struct utsname info {};
    // Used only when uname() fails; otherwise the system and machine names replace it.
    std::string platform = "Linux x86_64";
    if (::uname(&info) == 0) platform = std::string(info.sysname) + " " + info.machine;
    return {device_name_from_host(std::move(host)), std::move(platform)};
}

std::string device_code_path() { return "/oauth/device/code"; }
std::string token_path() { return "/oauth/token"; }
std::string revoke_path() { return "/oauth/revoke"; }

DeviceLoginError read_oauth_error(unsigned status, std::string_view body) {
    auto read = records::json::read_text<OAuthErrorBody>(body);
    if (!read) {
        // Reached when something other than the service's error record came back, for example a
        // proxy's page: status 502 gives "HTTP 502 Bad Gateway" followed by the fixed text.
        return bad("HTTP " + std::to_string(status) + " " + reason_phrase(status) + " без разбираемого тела ошибки");
    }
    return DeviceLoginError{DeviceLoginError::Server{std::move(read->error), std::move(read->error_description)}};
}

base::Result<OAuthClient, std::string> OAuthClient::create(Endpoint endpoint, std::chrono::milliseconds limit) {
    auto http = Https::create(std::move(endpoint), limit);
    if (!http) return base::Err{"build sign-in HTTP client: " + http.error()};
    // Copies of the client share this one Https object and so its TLS context and trust anchors.
    return OAuthClient(std::move(http).value());
}

const std::string& OAuthClient::base_url() const { return http_->base_url(); }

// Path and pairs are taken by value because the coroutine may run after the caller's temporaries
// are gone.
asio::awaitable<HttpsOutcome> OAuthClient::post_form(std::string path,
                                                     std::vector<std::pair<std::string, std::string>> pairs,
                                                     bool read_success_body) const {
    HttpsRequest request{.method = "POST", .target = std::move(path)};
    request.headers.emplace_back("Accept", "application/json");
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_body(pairs);
    // Only the 2xx body is optional. read_body_on_401 keeps its default of true, so the error
    // record of a 401 can still be read.
    request.read_body_on_2xx = read_success_body;
    co_return co_await http_->exchange(std::move(request));
}

asio::awaitable<SignInResult<DeviceCodeResponse>> OAuthClient::request_device_code(std::string device_name,
                                                                                    std::string device_platform) const {
    FormPairs pairs;
    pairs.emplace_back("client_id", client_id);
    pairs.emplace_back("device_name", std::move(device_name));
    pairs.emplace_back("device_platform", std::move(device_platform));
    auto outcome = co_await post_form(device_code_path(), std::move(pairs), true);
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    // The status decides which record to expect, so it is tested before the body is read as a
    // device code.
    if (!is_success(reply.status)) co_return base::Err{read_oauth_error(reply.status, reply.body)};
    auto read = read_body<DeviceCodeResponse>(reply);
    if (!read) co_return base::Err{bad("device_code body: " + read.error())};
    co_return std::move(read).value();
}

// Makes a single poll; waiting between polls and stopping are up to the caller. An error result
// means that the poll gave no usable answer, while a refusal or expiry is a TokenPoll value.
asio::awaitable<SignInResult<TokenPoll>> OAuthClient::poll_token(std::string device_code) const {
    FormPairs pairs;
    pairs.emplace_back("client_id", client_id);
    pairs.emplace_back("grant_type", "urn:ietf:params:oauth:grant-type:device_code");
    pairs.emplace_back("device_code", std::move(device_code));
    auto outcome = co_await post_form(token_path(), std::move(pairs), true);
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    if (is_success(reply.status)) {
        auto read = read_body<TokenPair>(reply);
        if (!read) co_return base::Err{bad("token body: " + read.error())};
        co_return TokenPoll{TokenPoll::Approved{std::move(read).value()}};
    }
    // The status itself says nothing here: the error code decides.
    auto read = read_body<OAuthErrorBody>(reply);
    // A 500 with an HTML page ends here as a Bad error, not as TokenPoll::Other, which needs a
    // readable code.
    if (!read) co_return base::Err{bad("oauth error body: " + read.error())};
    const std::string& code = read->error;
    // Pending and SlowDown mean the sign-in is still open; with SlowDown the caller must also
    // lengthen its interval.
    if (code == "authorization_pending") co_return TokenPoll{TokenPoll::Pending{}};
    if (code == "slow_down") co_return TokenPoll{TokenPoll::SlowDown{}};
    if (code == "access_denied") co_return TokenPoll{TokenPoll::Denied{}};
    if (code == "expired_token") co_return TokenPoll{TokenPoll::Expired{}};
    if (code == "invalid_grant") co_return TokenPoll{TokenPoll::InvalidGrant{}};
    // An unlisted code is passed on as text, so the caller can still report it.
    co_return TokenPoll{TokenPoll::Other{code}};
}

asio::awaitable<SignInResult<TokenPair>> OAuthClient::refresh_tokens(std::string refresh_token) const {
    FormPairs pairs;
    pairs.emplace_back("client_id", client_id);
    pairs.emplace_back("grant_type", "refresh_token");
    pairs.emplace_back("refresh_token", std::move(refresh_token));
    auto outcome = co_await post_form(token_path(), std::move(pairs), true);
    // A transport error does not prove that the service did nothing: the connection may have
    // failed after the request was written, with the refresh already carried out.
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    // Unlike in poll_token(), a code such as "invalid_grant" arrives here as a Server error, so
    // callers must look for it there.
    if (!is_success(reply.status)) co_return base::Err{read_oauth_error(reply.status, reply.body)};
    auto read = read_body<TokenPair>(reply);
    if (!read) co_return base::Err{bad("refresh body: " + read.error())};
    co_return std::move(read).value();
}

asio::awaitable<SignInResult<void>> OAuthClient::revoke_token(std::string token) const {
    FormPairs pairs;
    pairs.emplace_back("token", std::move(token));
    // With false, a 2xx counts as done as soon as its status arrives, so a broken or odd success
    // body cannot turn a completed revocation into an error.
    auto outcome = co_await post_form(revoke_path(), std::move(pairs), false);
    if (auto* f = std::get_if<HttpsFailure>(&outcome)) co_return base::Err{transport(f->text)};
    const auto& reply = std::get<HttpsReply>(outcome);
    if (!is_success(reply.status)) co_return base::Err{read_oauth_error(reply.status, reply.body)};
    co_return SignInResult<void>{};
}

}  // namespace zorvan::cabinet
