// The daemon's health: the system report with its measured round trip, the candle cache, the log.
#include <utility>

#include "app/commands/daemon.h"
#include "app/commands/market.h"
#include "records/daemon/daemon_info.h"
#include "records/daemon/diagnostics.h"
#include "records/daemon/system_status.h"
#include "records/views/replies.h"

namespace zorvan::app::commands {

// Times GET /v1/info on a fresh client (connect, handshake and pin check included), then asks
// for the server figures; a daemon without them still reports its round trip.
boost::asio::awaitable<Answer> daemon_system(Managed m, NoArgs) {
    auto daemon = co_await open_daemon(std::move(m));
    if (!daemon) co_return std::move(daemon).error();
    auto probe = co_await daemon.value().system_probe<records::InfoResponse, records::SystemInfo>();
    if (!probe) co_return reject(probe.error());
    records::SystemReport report{std::move(probe.value().info), probe.value().rtt_ms};
    co_return Answer::resolve_text(records::write_system_report(report));
}

boost::asio::awaitable<Answer> daemon_cache_stats(Managed m, NoArgs) {
    co_return co_await daemon_reply<records::CacheStats>(std::move(m), client::api::cache_stats());
}

boost::asio::awaitable<Answer> daemon_logs(Managed m, LogsArgs a) {
    co_return co_await daemon_reply<records::LogsResponse>(std::move(m), client::api::logs(a.limit, a.level));
}

// The reply must be JSON of some kind (an empty body is a broken reply); its value means nothing.
boost::asio::awaitable<Answer> daemon_logs_clear(Managed m, NoArgs) {
    auto daemon = co_await open_daemon(std::move(m));
    if (!daemon) co_return std::move(daemon).error();
    auto cleared = co_await daemon.value().call<client::AnyJson>(client::api::logs_clear());
    if (!cleared) co_return reject(cleared.error());
    co_return Answer::resolve(nullptr);
}

}  // namespace zorvan::app::commands
