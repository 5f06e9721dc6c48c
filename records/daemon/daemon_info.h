#pragma once
// Who the daemon is (GET /v1/info): version, API protocol, quote asset and exchange of its
// trading, free disk space and its exchange connections. Read only: the commands check the
// protocol or pass single fields on, nothing writes the record back whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/connections.h"
#include "records/daemon/reply_codec.h"
#include "records/enums.h"

namespace zorvan::records {

struct InfoResponse {
    std::string service;
    std::string version;
    // Must equal the client's own protocol; the commands compare, the reader does not.
    std::uint32_t protocol_version = 0;
    // Older daemons send only the first three fields; the rest may be cut off an array too.
    std::string quote_asset;
    ExchangeId exchange = ExchangeId::Bybit;
    std::optional<std::uint64_t> disk_free_bytes;
    std::vector<ConnectionView> connections;

    static constexpr std::string_view json_name = "InfoResponse";
    static constexpr auto json_fields() {
        using namespace json;
        using I = InfoResponse;
        return fields(field("service", &I::service), field("version", &I::version),
                      field("protocol_version", &I::protocol_version),
                      field("quote_asset", &I::quote_asset).or_default(),
                      field("exchange", &I::exchange).or_default(ExchangeId::Bybit),
                      field("disk_free_bytes", &I::disk_free_bytes).or_default(),
                      field("connections", &I::connections).or_default());
    }
    bool operator==(const InfoResponse&) const = default;
};

// The whole body of a GET /v1/info reply.
Result<InfoResponse, json::ReadError> read_info_response(std::string_view body);
// 0 `service` to 6 `connections`; 7 for any other key.
std::size_t info_response_field_id(std::string_view key);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::InfoResponse);
}  // namespace zorvan::records::json
