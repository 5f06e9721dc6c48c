#pragma once
// The device sign-in client: device authorization, token polls, the refresh grant and token
// revocation at the account service's /oauth/ endpoints. One request per call, never retried;
// the flow's state (device code, pace, tokens) belongs to the callers.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "cabinet/https.h"
#include "records/errors/typed_errors.h"
#include "records/json/json.h"
#include "records/requests/secret_codec.h"
#include "records/views/account.h"

namespace zorvan::cabinet {

using records::DeviceLoginError;

// The device code reply, read with the account records' own reader.
using records::DeviceCodeResponse;

// The account's token pair. Never written to a log or an error text.
struct TokenPair {
    std::string access_token;
    std::string refresh_token;
    std::string token_type = "Bearer";
    std::uint64_t expires_in = 0;
    std::optional<std::string> scope;

    static constexpr std::string_view json_name = "TokenPair";
    static constexpr auto json_fields() {
        using namespace records::json;
        // The tokens read as secrets: a reading failure names a wrong value's kind, not the value.
        return fields(field("access_token", &TokenPair::access_token).with<records::SecretStringCodec>(),
                      field("refresh_token", &TokenPair::refresh_token).with<records::SecretStringCodec>(),
                      field("token_type", &TokenPair::token_type).or_default("Bearer"),
                      field("expires_in", &TokenPair::expires_in), field("scope", &TokenPair::scope));
    }
    bool operator==(const TokenPair&) const = default;
};

struct OAuthErrorBody {
    std::string error;
    std::optional<std::string> error_description;

    static constexpr std::string_view json_name = "OAuthErrorBody";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("error", &OAuthErrorBody::error),
                      field("error_description", &OAuthErrorBody::error_description));
    }
};

struct TokenPoll {
    struct Pending {};
    struct SlowDown {};
    struct Approved {
        TokenPair tokens;
    };
    struct Denied {};
    struct Expired {};
    struct InvalidGrant {};
    struct Other {
        std::string code;
    };
    std::variant<Pending, SlowDown, Approved, Denied, Expired, InvalidGrant, Other> v;
};

template <class T>
using SignInResult = base::Result<T, DeviceLoginError>;

inline std::string default_token_type() { return "Bearer"; }

// application/x-www-form-urlencoded as browsers write it: letters, digits and "*-._" stay, a
// space becomes "+", every other byte "%XX".
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

// (device name, device platform) sent with the device authorization request. The name is the
// host name with every trailing ".local" removed.
std::pair<std::string, std::string> device_identity();
std::string device_name_from_host(std::string host);

// Any status outside 2xx of the device-code, refresh and revocation requests.
DeviceLoginError read_oauth_error(unsigned status, std::string_view body);

// The request targets of the sign-in endpoints.
std::string device_code_path();
std::string token_path();
std::string revoke_path();

class OAuthClient {
public:
    static constexpr std::string_view client_id = "vokla-zorvan";
    static constexpr std::chrono::milliseconds request_limit{15'000};

    // Fails (with the reason the HTTP client could not be built) only for an unusable endpoint.
    static base::Result<OAuthClient, std::string> create(Endpoint endpoint = default_endpoint(),
                                                         std::chrono::milliseconds limit = request_limit);

    const std::string& base_url() const;

    boost::asio::awaitable<SignInResult<DeviceCodeResponse>> request_device_code(std::string device_name,
                                                                                 std::string device_platform) const;
    boost::asio::awaitable<SignInResult<TokenPoll>> poll_token(std::string device_code) const;
    boost::asio::awaitable<SignInResult<TokenPair>> refresh_tokens(std::string refresh_token) const;
    boost::asio::awaitable<SignInResult<void>> revoke_token(std::string token) const;

private:
    explicit OAuthClient(std::shared_ptr<const Https> http) : http_(std::move(http)) {}
    boost::asio::awaitable<HttpsOutcome> post_form(std::string path,
                                                   std::vector<std::pair<std::string, std::string>> pairs,
                                                   bool read_success_body) const;

    std::shared_ptr<const Https> http_;
};

}  // namespace zorvan::cabinet
