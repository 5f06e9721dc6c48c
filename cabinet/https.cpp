/*
 * Sends one HTTPS request on a new connection and returns either a reply with its status or the
 * reason none came. create() checks and splits the URL and builds a TLS context; exchange() then
 * resolves, connects, shakes hands, writes and reads on a stream made from that context, under one
 * deadline. The system's trust anchors are held once per process and attached to a context by its
 * first exchange. Failures before the status become HttpsFailure; a failed body read still returns
 * the status.
 */
#include "cabinet/https.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/status.hpp>

#include <mutex>

#include <openssl/x509v3.h>

#include "client/tls_steps.h"
#include "client/url.h"

#ifndef ZORVAN_CABINET_URL
// A build that defines the macro itself replaces this value; either one must still pass the https
// check in Https::create().
#define ZORVAN_CABINET_URL "https://cabinet.vokla.invalid"
#endif

namespace zorvan::cabinet {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Account replies are small; this only keeps a hostile server from filling memory.
constexpr std::uint64_t max_body_bytes = std::uint64_t{32} << 20;

std::string describe(const std::string& step, const beast::error_code& ec) {
    // The deadline shows up as different codes: the stream reports beast's timeout, a resolver
    // cancelled by the timer reports operation_aborted. Both read the same here, e.g. "resolve:
    // operation timed out".
    if (ec == beast::error::timeout || ec == asio::error::timed_out || ec == asio::error::operation_aborted) {
        return step + ": operation timed out";
    }
    return step + ": " + ec.message();
}

bool is_token_char(char c) {
    // Explicit ASCII ranges keep the answer independent of the locale, and bytes from 0x80 up are
    // refused.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

Endpoint default_endpoint() {
    return Endpoint{ZORVAN_CABINET_URL, std::nullopt};
}

bool valid_header(std::string_view name, std::string_view value) {
    // An empty value is allowed, an empty name is not.
    if (name.empty()) return false;
    for (char c : name) {
        if (!is_token_char(c)) return false;
    }
    for (char c : value) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would
        // fail the < 0x20 test. CR (0x0D) and LF (0x0A) are refused, so "a\r\nX: 1" stops at its
        // second character.
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
    }
    return true;
}

std::string reason_phrase(unsigned status) {
    auto code = http::int_to_status(status);
    // Beast also names a few codes that no standard registers.
    bool unregistered = status == 444 || status == 499 || status == 509 || status == 599;
    // 404 gives "Not Found"; 444 gives the placeholder although Beast has a name for it.
    if (code == http::status::unknown || unregistered) return "<unknown status code>";
    return std::string(http::obsolete_reason(code));
}

namespace {

// The system's trust anchors, read once for the whole process on the first request that needs
// them: reading the system bundle parses every certificate in it, a tenth of a second or so, and
// nothing on the way to the first window needs them. Null when they cannot be read.
X509_STORE* system_roots() {
    // The static initializer runs once even with concurrent callers, and its result is final: a
    // null stays null until the process ends. The store is not freed, since contexts may share it
    // at any time.
    static X509_STORE* const roots = [] {
        X509_STORE* store = X509_STORE_new();
        if (store != nullptr && X509_STORE_set_default_paths(store) != 1) {
            X509_STORE_free(store);
            store = nullptr;
        }
        return store;
    }();
    return roots;
}

}  // namespace

struct Https::Tls {
    ssl::context context{ssl::context::tls_client};
    // Without a trust anchor of its own the context takes the system's on its first request.
    bool uses_system_roots = false;
    std::once_flag roots_once;
    bool roots_ready = false;

    // Whether the context can verify a peer; the first call may read the system's anchors. Any
    // thread: the context gets its store once, before any connection is made from it.
    bool ready() {
        if (!uses_system_roots) return true;
        // A failed read also completes the once_flag, so this context does not try again and each
        // later call returns false. call_once also makes roots_ready visible to threads that
        // waited for it.
        std::call_once(roots_once, [this] {
            X509_STORE* roots = system_roots();
            if (roots == nullptr) return;
            // The store is shared between the contexts; each takes a reference of its own.
            SSL_CTX_set1_cert_store(context.native_handle(), roots);
            roots_ready = true;
        });
        return roots_ready;
    }
};

// Defined here because the header only declares Tls, and unique_ptr needs the complete type to
// delete it.
Https::~Https() = default;

base::Result<std::shared_ptr<const Https>, std::string> Https::create(Endpoint endpoint,
                                                                      std::chrono::milliseconds limit) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<Https> self(new Https());
    self->base_url_ = endpoint.base_url;
    self->limit_ = limit;
    // host and port below are views into endpoint.base_url, so endpoint must stay unmoved and
    // unchanged until they have been copied.
    std::string_view rest = endpoint.base_url;
    constexpr std::string_view scheme = "https://";
    if (rest.substr(0, scheme.size()) != scheme) return base::Err{std::string("account service URL must be https")};
    rest.remove_prefix(scheme.size());
    std::string_view host = rest;
    std::string_view port = "443";
    // A bracketed IPv6 address contains colons itself, so the port is looked for after the "]".
    // "[::1]:8443" gives host "[::1]" and port "8443".
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return base::Err{std::string("account service URL: unclosed [")};
        host = rest.substr(0, close + 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return base::Err{std::string("account service URL: text after the host")};
            port = after.substr(1);
        }
    } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        // The split is at the first colon, so an unbracketed "::1" leaves the port text ":1",
        // which the digit check below refuses.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    // The order matters: stoul runs only on one to five digits, so it can neither throw nor
    // overflow. 99999 gets that far and then fails the range test.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535) {
        return base::Err{std::string("account service URL: bad port")};
    }
    std::string problem;
    auto parsed = client::parse_daemon_host(host, &problem);
    if (!parsed) return base::Err{"account service URL: " + problem};
    self->connect_name_ = parsed->connect_name;
    self->ip_literal_ = parsed->is_ip_literal;
    // The default port is left out of the Host header even when the URL spells out ":443"; 8443
    // would be appended as ":8443".
    self->authority_ = port == "443" ? parsed->authority : parsed->authority + ":" + std::string(port);
    self->port_text_ = std::string(port);

    // Asio reports a context that cannot be created or a bad PEM by throwing; callers get it as an
    // error value instead.
    try {
        auto tls = std::make_unique<Tls>();
        SSL_CTX* ctx = tls->context.native_handle();
        if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
            return base::Err{std::string("cannot restrict TLS versions")};
        }
        tls->context.set_verify_mode(ssl::verify_peer);
        if (endpoint.trust_anchor_pem) {
            // With its own anchor, uses_system_roots stays false, so ready() adds no system roots
            // and this one is the only root.
            tls->context.add_certificate_authority(asio::buffer(*endpoint.trust_anchor_pem));
        } else {
            tls->uses_system_roots = true;
        }
        self->tls_ = std::move(tls);
    } catch (const std::exception& e) {
        return base::Err{std::string(e.what())};
    }
    return std::shared_ptr<const Https>(std::move(self));
}

// The coroutine uses members after it suspends, so the Https object must outlive the awaited call.
// The request is taken by value and lives in the coroutine's frame.
asio::awaitable<HttpsOutcome> Https::exchange(HttpsRequest request) const {
    auto executor = co_await asio::this_coro::executor;
    // An absolute time, so a slow step leaves less for the later ones instead of starting the
    // limit afresh.
    const auto deadline = Clock::now() + limit_;
    const std::string url = base_url_ + request.target;
    auto failure = [&](std::string cause) {
        return HttpsFailure{"error sending request for url (" + url + "): " + std::move(cause)};
    };

    // Checked before anything touches the network, so a refused header means nothing was sent.
    for (const auto& [name, value] : request.headers) {
        if (!valid_header(name, value)) co_return failure("builder error: invalid header `" + name + "`");
    }

    // The first call on a context that uses the system's roots may block this thread while they
    // are parsed.
    if (!tls_->ready()) co_return failure("builder error: the system's trust anchors cannot be read");
    client::tls_steps::Stream stream(executor, tls_->context);
    auto& tcp_layer = beast::get_lowest_layer(stream);
    SSL* ssl_handle = stream.native_handle();
    if (ip_literal_) {
        // An address is matched against the certificate's IP entries, not its DNS names, and is
        // not sent as SNI, which carries host names only.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), connect_name_.c_str());
    } else {
        // SNI: the service may share its address with other hosts.
        SSL_set_tlsext_host_name(ssl_handle, connect_name_.c_str());
        // A wildcard must fill a whole label: "*.example.com" can match, "w*.example.com" cannot.
        SSL_set_hostflags(ssl_handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // Chain verification alone would accept a valid certificate issued for another host; this
        // makes the name part of the check.
        SSL_set1_host(ssl_handle, connect_name_.c_str());
    }

    // 1. Resolve and connect.
    std::vector<tcp::endpoint> endpoints;
    if (ip_literal_) {
        // The narrowing is lossless because create() limited the port to 1..65535.
        endpoints.emplace_back(asio::ip::make_address(connect_name_),
                               static_cast<unsigned short>(std::stoul(port_text_)));
    } else {
        // Shared with the timer's handler, which may still be queued when this block has ended.
        auto resolver = std::make_shared<tcp::resolver>(executor);
        asio::steady_timer guard(executor, deadline);
        guard.async_wait([resolver](beast::error_code ec) {
            if (!ec) resolver->cancel();
        });
        auto [ec, results] = co_await client::tls_steps::resolve(*resolver, connect_name_, port_text_);
        // The handler then gets an error code and leaves the resolver alone.
        guard.cancel();
        if (ec) co_return failure(describe("resolve", ec));
        for (const auto& r : results) endpoints.push_back(r.endpoint());
    }
    tcp_layer.expires_at(deadline);
    if (auto ec = co_await client::tls_steps::connect(stream, endpoints)) {
        co_return failure(describe("connect", ec));
    }
    tcp_layer.socket().set_option(tcp::no_delay(true));

    // 2. TLS handshake with the ordinary chain and name checks.
    if (auto ec = co_await client::tls_steps::handshake(stream)) {
        std::string cause = describe("TLS handshake", ec);
        // Adds the certificate's specific fault to the general handshake error. When the failure
        // had another cause the result is X509_V_OK and nothing is added.
        long verify = SSL_get_verify_result(ssl_handle);
        if (verify != X509_V_OK) cause += ": certificate verify failed: " + std::string(X509_verify_cert_error_string(verify));
        co_return failure(std::move(cause));
    }

    // 3. The request.
    client::tls_steps::Request req;
    req.version(11);
    req.method_string(request.method);
    req.target(request.target);
    req.set(http::field::host, authority_);
    req.set(http::field::user_agent, user_agent);
    // insert() adds and does not replace, so a name given twice goes out twice.
    for (const auto& [name, value] : request.headers) req.insert(name, value);
    if (request.body) req.body() = std::move(*request.body);
    req.keep_alive(false);
    // Derives Content-Length from the body, so it must follow the body's assignment.
    req.prepare_payload();
    if (auto ec = co_await client::tls_steps::write_request(stream, req)) {
        co_return failure(describe("write request", ec));
    }

    // 4. Status and headers.
    beast::flat_buffer buffer;
    client::tls_steps::ReplyParser parser;
    parser.header_limit(64 * 1024);
    // Must be set before reading starts; a body over 33,554,432 bytes ends as body_error below.
    parser.body_limit(max_body_bytes);
    if (auto ec = co_await client::tls_steps::read_head(stream, buffer, parser)) {
        co_return failure(describe("read reply head", ec));
    }
    HttpsReply reply;
    reply.status = parser.get().result_int();
    const bool success = reply.status >= 200 && reply.status <= 299;
    // The caller wants only the status here. The unread body is dropped with the connection, and
    // body_error stays unset, so an empty body is no sign of failure.
    if ((reply.status == 401 && !request.read_body_on_401) || (success && !request.read_body_on_2xx)) co_return reply;

    // 5. The body, within the same time limit.
    if (auto ec = co_await client::tls_steps::read_body(stream, buffer, parser)) {
        // Still a reply and not an HttpsFailure, because the status is known and may be all the
        // caller needs.
        reply.body_error = "error reading response body: " + describe("read reply body", ec);
        co_return reply;
    }
    reply.body = std::move(parser.get().body());
    co_return reply;
}

}  // namespace zorvan::cabinet
