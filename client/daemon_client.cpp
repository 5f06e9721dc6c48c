/*
 * Turns a DaemonCall into one HTTPS exchange and sorts what comes back into body text or a
 * ClientError. create checks the host and builds the pinned transport once, with_connection may
 * then narrow the client, and the calls that follow only read those members. call_text, call_empty
 * and request_empty all end in exchange, which gives up before any traffic on a refusal or an
 * unusable token. After the exchange it tells a wrong server key, other transport failures, a
 * broken body, 401, other error statuses and 2xx apart, in an order that matters.
 */
#include "client/daemon_client.h"

#include <algorithm>

#include "client/http_exchange.h"
#include "base/utf8.h"

namespace zorvan::client {

namespace {

constexpr char feature_missing_message[] = "сервер работает на более старой сборке — обновите его";

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    // Where char is signed, bytes of 0x80 and above are negative and would pass as below 0x20
    // without this cast.
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

// The chain runs from the outermost text to the innermost cause, so the host line comes first.
ClientError transport_failure(const std::string& host, std::vector<std::string> causes) {
  ErrorChain chain{"нет связи с демоном (" + host + ")"};
  for (auto& c : causes) chain.push_back(std::move(c));
  return ClientError::other(std::move(chain));
}

}  // namespace

ClientError undecodable_reply(std::string cause) {
  // The middle link is the HTTP layer's own decode error; the daemon's readers and the page's
  // error texts expect all three links.
  return ClientError::other(
      ErrorChain{"не удалось разобрать ответ демона", "error decoding response body", std::move(cause)});
}

bool is_pin_mismatch(const HttpFailure& failure) { return failure.pin_mismatch; }

records::ErrorBody parse_error_body(std::string_view text) {
  if (auto body = records::read_error_body(text)) return std::move(body).value();
  if (!base::is_all_white_space(text)) return records::refused_body(std::string(text));
  return records::refused_body("сервер не сообщил причину");
}

base::Result<DaemonClient, records::ErrorChain> DaemonClient::create(std::string host, std::string token,
                                                                        std::string spki_sha256, std::uint16_t port,
                                                                        DaemonClientTimeouts timeouts) {
  auto build_failure = [](std::string cause) {
    return base::Err{records::ErrorChain(std::move(cause)).context("build pinned HTTP client")};
  };
  std::string problem;
  auto parsed = parse_daemon_host(host, &problem);
  if (!parsed) return build_failure(problem);
  auto made = PinnedHttps::create(*parsed, port, spki_sha256, HttpTimeouts{timeouts.connect, timeouts.request});
  if (auto* why = std::get_if<std::string>(&made)) return build_failure(*why);
  DaemonClient client;
  // The arguments are moved only now: the host was parsed and the pin handed to
  // PinnedHttps::create above, while they still held their values.
  client.host_ = std::move(host);
  client.token_ = std::move(token);
  client.spki_sha256_ = std::move(spki_sha256);
  client.port_ = port;
  client.http_ = std::get<std::shared_ptr<const PinnedHttps>>(std::move(made));
  return client;
}

DaemonClient DaemonClient::with_connection(std::optional<std::int64_t> connection) && {
  connection_ = (connection && *connection != 0) ? connection : std::nullopt;
  return std::move(*this);
}

// Treats every path as connection-scoped, unlike exchange, which follows the call's own flag.
std::string DaemonClient::url(std::string_view path) const { return http_->base_url() + target(path, true); }

std::string DaemonClient::target(std::string_view path, bool connection_scoped) const {
  std::string out(path);
  if (connection_scoped && connection_) {
    // With connection 3, "/v1/a" becomes "/v1/a?connection=3" and "/v1/a?x=1" becomes
    // "/v1/a?x=1&connection=3".
    out += out.find('?') == std::string::npos ? '?' : '&';
    out += "connection=" + std::to_string(*connection_);
  }
  return out;
}

DaemonClient::Call<std::string> DaemonClient::exchange(DaemonCall c, bool read_success_body) const {
  // Status 0 marks an error that no daemon reply produced, so is_api_status(error, 404) cannot
  // match it.
  if (c.refusal) co_return base::Err{ClientError::api(c.refusal->into_body(), 0)};
  const std::string path = target(c.path, c.connection_scoped);
  // A control character would split the header; the token itself never goes into a text.
  if (has_control_character(token_)) {
    // Built with the same outer texts as a real send failure, so callers see one shape for both.
    co_return base::Err{transport_failure(host_, {"error sending request for url (" + http_->base_url() + path + ")",
                                                  "invalid header value: the access token holds control characters"})};
  }
  HttpRequest request{.method = c.method, .target = path, .read_success_body = read_success_body};
  request.headers.emplace_back("Authorization", "Bearer " + token_);
  if (c.body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = *c.body;
  }
  HttpOutcome outcome = co_await http_->exchange(std::move(request));

  if (auto* failure = std::get_if<HttpFailure>(&outcome)) {
    // This stage is reported only when a 2xx reply's body could not be read; the daemon was
    // reached, so it is not worded as a lost connection.
    if (failure->stage == HttpFailure::Stage::read_body) {
      ErrorChain chain{"не удалось разобрать ответ демона"};
      for (auto& t : failure->chain) chain.push_back(std::move(t));
      co_return base::Err{ClientError::other(std::move(chain))};
    }
    // Must precede the general case, or a changed server key would read as a connection problem.
    if (is_pin_mismatch(*failure)) co_return base::Err{ClientError::pin_mismatch()};
    co_return base::Err{transport_failure(host_, std::move(failure->chain))};
  }
  auto& reply = std::get<HttpReply>(outcome);
  // Decided on the status alone: the transport returns a 401 without reading its body.
  if (reply.status == 401) co_return base::Err{ClientError::unauthorized()};
  // The text is empty when read_success_body was false.
  if (reply.status >= 200 && reply.status <= 299) co_return std::move(reply.body);
  // An error reply whose body was lost arrives here as empty text and gets the "no reason given"
  // message.
  records::ErrorBody body = parse_error_body(base::utf8_lossy(reply.body));
  // Only the body is replaced; the status stays 404, so system_probe still recognises it.
  if (reply.status == 404 && c.missing_on_404) {
    body = records::Refusal(records::ErrorCode::DaemonFeatureMissing, feature_missing_message).into_body();
  }
  co_return base::Err{ClientError::api(std::move(body), static_cast<std::uint16_t>(reply.status))};
}

DaemonClient::Call<std::string> DaemonClient::call_text(DaemonCall c) const { return exchange(std::move(c), true); }

DaemonClient::Call<void> DaemonClient::call_empty(DaemonCall c) const {
  auto r = co_await exchange(std::move(c), false);
  if (!r) co_return base::Err{std::move(r).error()};
  co_return base::Result<void, ClientError>{};
}

DaemonClient::Call<void> DaemonClient::request_empty(std::string_view method, std::string_view path) const {
  return call_empty(DaemonCall{.method = std::string(method), .path = std::string(path), .connection_scoped = true});
}

}  // namespace zorvan::client
