#pragma once
// The daemon's figures of its server (GET /v1/system) and the market link of each exchange
// connection. Older daemons send fewer fields, so every field may be absent, in the array form
// too; the web interface shows what is there.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"

namespace zorvan::records {

using LoadAvg = std::array<double, 3>;

// The load averages: an array of exactly three numbers, or null.
struct LoadAvgCodec {
    static void read(json::TextReader& r, std::optional<LoadAvg>& out);
    static void write(json::Writer& w, const std::optional<LoadAvg>& v);
};

struct ConnectionLink {
    std::int64_t id = 0;
    bool market_connected = false;
    std::optional<std::uint32_t> exchange_ping_ms;

    static constexpr std::string_view json_name = "ConnectionLink";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("id", &ConnectionLink::id),
                      field("market_connected", &ConnectionLink::market_connected).or_default(),
                      field("exchange_ping_ms", &ConnectionLink::exchange_ping_ms).or_default());
    }
    bool operator==(const ConnectionLink&) const = default;
};

struct SystemInfo {
    std::optional<std::uint64_t> disk_total_bytes;
    std::optional<std::uint64_t> disk_free_bytes;
    std::optional<std::uint64_t> db_bytes;
    std::optional<std::uint64_t> backtest_bytes;
    std::optional<std::uint64_t> logs_bytes;
    std::optional<std::uint64_t> mem_total_bytes;
    std::optional<std::uint64_t> mem_available_bytes;
    std::optional<std::uint32_t> cpu_cores;
    std::optional<LoadAvg> load_avg;
    std::optional<std::int64_t> boot_ms;
    std::optional<std::int64_t> daemon_started_ms;
    bool market_connected = false;
    std::optional<std::uint32_t> exchange_ping_ms;
    std::vector<ConnectionLink> connections;

    static constexpr std::string_view json_name = "SystemInfo";
    static constexpr auto json_fields() {
        using namespace json;
        using S = SystemInfo;
        return fields(field("disk_total_bytes", &S::disk_total_bytes).or_default(),
                      field("disk_free_bytes", &S::disk_free_bytes).or_default(),
                      field("db_bytes", &S::db_bytes).or_default(),
                      field("backtest_bytes", &S::backtest_bytes).or_default(),
                      field("logs_bytes", &S::logs_bytes).or_default(),
                      field("mem_total_bytes", &S::mem_total_bytes).or_default(),
                      field("mem_available_bytes", &S::mem_available_bytes).or_default(),
                      field("cpu_cores", &S::cpu_cores).or_default(),
                      field("load_avg", &S::load_avg).or_default().with<LoadAvgCodec>(),
                      field("boot_ms", &S::boot_ms).or_default(),
                      field("daemon_started_ms", &S::daemon_started_ms).or_default(),
                      field("market_connected", &S::market_connected).or_default(),
                      field("exchange_ping_ms", &S::exchange_ping_ms).or_default(),
                      field("connections", &S::connections).or_default().skip_if_empty());
    }
    bool operator==(const SystemInfo&) const = default;
};

// The whole body of a GET /v1/system reply.
Result<SystemInfo, json::ReadError> read_system_info(std::string_view body);
void serialize_system_info(json::Writer& w, const SystemInfo& v);
void serialize_connection_link(json::Writer& w, const ConnectionLink& v);

// 0 `disk_total_bytes` to 13 `connections`; 14 for any other key.
std::size_t system_info_field_id(std::string_view key);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::ConnectionLink);
ZORVAN_REPLY_CODEC(records::SystemInfo);
}  // namespace zorvan::records::json
