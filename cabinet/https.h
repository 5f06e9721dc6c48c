#pragma once
// HTTPS to the account service with the ordinary certificate checks: the chain must end at a
// trusted root (the system's roots, or the one anchor a test gives), the certificate must name
// the host, and the host name goes out as SNI. One request per connection; redirects are never
// followed (a 3xx is just another status for the caller).

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace zorvan::cabinet {

inline constexpr char user_agent[] = "VOKLA-Zorvan/1.6.1";

// Where the account service is and whom to trust for it.
struct Endpoint {
    std::string base_url;  // "https://host" or "https://host:port", no trailing "/"
    // PEM of the only root to trust; none: the system's root certificates.
    std::optional<std::string> trust_anchor_pem;
};

// The endpoint this build was configured with (a build setting; its default can never reach a
// real host), trusting the system's roots.
Endpoint default_endpoint();

struct HttpsRequest {
    std::string method;
    std::string target;  // the path, beginning with "/"
    std::vector<std::pair<std::string, std::string>> headers{};
    std::optional<std::string> body{};
    bool read_body_on_401 = true;
    bool read_body_on_2xx = true;
};

struct HttpsReply {
    unsigned status = 0;
    std::string body;
    // Set when the body was to be read and could not be read whole (time limit, cut
    // connection, too large); `body` is then empty.
    std::optional<std::string> body_error;
};

// No reply: the request was refused before sending, or failed before its status arrived.
struct HttpsFailure {
    std::string text;
};

using HttpsOutcome = std::variant<HttpsReply, HttpsFailure>;

class Https {
public:
    // Fails when the URL is not https://host[:port] or the TLS configuration cannot be built.
    // Without a trust anchor of its own the system's anchors are read on the first request.
    static base::Result<std::shared_ptr<const Https>, std::string> create(Endpoint endpoint,
                                                                          std::chrono::milliseconds limit);
    ~Https();

    const std::string& base_url() const { return base_url_; }
    std::chrono::milliseconds limit() const { return limit_; }

    // One request on a fresh connection, on the calling coroutine's executor, within the total
    // time limit (connect, handshake, request, status and body).
    boost::asio::awaitable<HttpsOutcome> exchange(HttpsRequest request) const;

    struct Tls;

private:
    Https() = default;
    std::string base_url_;
    std::string connect_name_;  // what the resolver gets
    std::string authority_;     // the Host header
    std::string port_text_;
    bool ip_literal_ = false;
    std::chrono::milliseconds limit_{0};
    std::unique_ptr<Tls> tls_;
};

// True for a header name of token characters and a value without control characters other than
// horizontal tab: anything else could smuggle a second header or request line.
bool valid_header(std::string_view name, std::string_view value);

// The standard reason phrase of a status, "<unknown status code>" for a code without one.
std::string reason_phrase(unsigned status);

}  // namespace zorvan::cabinet
