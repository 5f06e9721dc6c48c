#pragma once
// The pinned HTTPS client of one daemon command: built from the paired server's record and the
// access token, narrowed to an exchange connection when the command names one, dropped when the
// command ends. Every failure comes back as a ClientError.
//
//   auto made = DaemonClient::create(target.vps.host, target.token, target.vps.spki_sha256,
//                                    target.vps.daemon_port);
//   if (!made) return refusal_from_error(...);            // "build pinned HTTP client"
//   DaemonClient client = std::move(*made).with_connection(args.connection);
//   auto coins = co_await client.call<CoinsResponse>(api::coins(false));
//   if (!coins) co_return coins.error().into_body();
//
// Every call is a coroutine on the caller's event loop: it waits without holding a thread, and
// the caller's cancellation aborts it. Commands reach the client through the daemon road
// (app/commands/daemon.h), which also builds it. Nothing here is shared between commands.

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_error.h"
#include "client/daemon_api.h"
#include "client/reply_reader.h"
#include "records/daemon/balance.h"
#include "records/daemon/exchange_keys.h"
#include "records/errors/error_chain.h"
#include "base/result.h"

namespace zorvan::client {

class PinnedHttps;

// True when the failure is the daemon's reply with that HTTP status.
inline bool is_api_status(const ClientError& error, std::uint16_t status) {
  const auto* api = error.as<ClientError::Api>();
  return api != nullptr && api->status == status;
}

struct HttpFailure;
// True when the exchange failed because the server's key is not the pinned one.
bool is_pin_mismatch(const HttpFailure& failure);

// The body of a failed daemon reply: its ErrorBody, else the text itself under code "refused",
// else (nothing but white space) "сервер не сообщил причину".
records::ErrorBody parse_error_body(std::string_view text);

struct DaemonClientTimeouts {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds request{120'000};  // from the start of connecting to the last body byte
};

// A measured round trip in whole milliseconds, rounded down (2.9 ms is 2, 0.4 ms is 0) and
// saturated at the largest u32.
inline std::uint32_t round_trip_ms(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (ms <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, 4294967295));
}

// The client's daemon protocol version, compared with InfoResponse::protocol_version.
inline constexpr std::uint32_t CLIENT_PROTOCOL = 57;


class DaemonClient {
 public:
  // Fails (a plain error chain whose outer text is "build pinned HTTP client") when the host is
  // neither a DNS name nor an IP literal, or when the TLS configuration cannot be built.
  static base::Result<DaemonClient, records::ErrorChain> create(std::string host, std::string token,
                                                          std::string spki_sha256, std::uint16_t port,
                                                          DaemonClientTimeouts timeouts = {});

  // Narrows every connection-scoped call to one exchange connection; 0 counts as none.
  DaemonClient with_connection(std::optional<std::int64_t> connection) &&;

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  std::optional<std::int64_t> connection() const { return connection_; }

  // The absolute URL of a path, with the connection parameter when one is set.
  std::string url(std::string_view path) const;

  template <class R>
  using Call = boost::asio::awaitable<base::Result<R, ClientError>>;

  // One endpoint call whose 2xx reply is read as the record R.
  template <class R>
  Call<R> call(DaemonCall c) const {
    auto text = co_await call_text(std::move(c));
    if (!text) co_return base::Err{std::move(text).error()};
    co_return decode<R>(*text);
  }
  // A call whose 2xx reply is not read at all (an empty or non-JSON body is fine).
  Call<void> call_empty(DaemonCall c) const;
  // The body of a 2xx reply as text, unparsed.
  Call<std::string> call_text(DaemonCall c) const;

  // The generic forms: the connection id applies to every path given here.
  template <class R>
  Call<R> request(std::string_view method, std::string_view path, std::optional<std::string> body_json) const {
    return call<R>(DaemonCall{.method = std::string(method), .path = std::string(path),
                              .body = std::move(body_json), .connection_scoped = true});
  }
  template <class R>
  Call<R> get(std::string_view path) const {
    return request<R>("GET", path, std::nullopt);
  }
  template <class R>
  Call<R> post(std::string_view path, std::string body_json) const {
    return request<R>("POST", path, std::move(body_json));
  }
  Call<void> request_empty(std::string_view method, std::string_view path) const;

  // The operations several commands share.
  template <class InfoResponse>
  Call<InfoResponse> info() const {
    return get<InfoResponse>("/v1/info");
  }
  template <class AccountBalance = records::AccountBalance>
  Call<AccountBalance> account_balance() const {
    return get<AccountBalance>("/v1/account/balance");
  }
  template <class ExchangeKeysStatus = records::ExchangeKeysStatus>
  Call<ExchangeKeysStatus> exchange_keys_status() const {
    return get<ExchangeKeysStatus>("/v1/secrets/exchange");
  }

  // The two requests of the system report: the round trip of GET /v1/info, then GET /v1/system,
  // whose 404 (whatever its body) means the daemon has no system report.
  template <class InfoResponse, class SystemInfo>
  struct SystemProbe {
    std::optional<SystemInfo> info;
    std::uint32_t rtt_ms = 0;
  };
  template <class InfoResponse, class SystemInfo>
  Call<SystemProbe<InfoResponse, SystemInfo>> system_probe() const {
    const auto start = std::chrono::steady_clock::now();
    auto info_reply = co_await call<InfoResponse>(api::info());
    if (!info_reply) co_return base::Err{std::move(info_reply).error()};
    SystemProbe<InfoResponse, SystemInfo> probe;
    probe.rtt_ms = round_trip_ms(std::chrono::steady_clock::now() - start);
    auto system_reply = co_await call<SystemInfo>(api::system());
    if (system_reply) {
      probe.info = std::move(*system_reply);
    } else if (!is_api_status(system_reply.error(), 404)) {
      co_return base::Err{std::move(system_reply).error()};
    }
    co_return probe;
  }

 private:
  DaemonClient() = default;
  Call<std::string> exchange(DaemonCall c, bool read_success_body) const;
  std::string target(std::string_view path, bool connection_scoped) const;

  std::optional<std::int64_t> connection_;
  std::string host_;
  std::string token_;
  std::string spki_sha256_;
  std::uint16_t port_ = 0;
  std::shared_ptr<const PinnedHttps> http_;
};

}  // namespace zorvan::client
