#pragma once
// Exchange connections: the main one (id 0, set up through the daemon's exchange keys) and the
// further accounts beside it. Every connection request answers with the whole list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/common.h"
#include "records/enums.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct ConnectionView {
    std::int64_t id = 0;
    ExchangeId exchange = ExchangeId::Bybit;
    std::string mode;  // "demo", "mainnet", "testnet", ...: passed on unread
    std::optional<std::string> account;  // UID on Bybit, wallet address on Hyperliquid
    std::optional<std::string> label;    // the user's name for the connection
    bool primary = false;
    std::string quote_asset;

    static constexpr std::string_view json_name = "ConnectionView";
    static constexpr auto json_fields() {
        using namespace json;
        using C = ConnectionView;
        return fields(field("id", &C::id), field("exchange", &C::exchange),
                      field("mode", &C::mode),
                      field("account", &C::account).or_default().skip_if_none(),
                      field("label", &C::label).or_default().skip_if_none(),
                      field("primary", &C::primary), field("quote_asset", &C::quote_asset));
    }
    bool operator==(const ConnectionView&) const = default;
};

struct ConnectionsResponse {
    std::vector<ConnectionView> connections;

    static constexpr std::string_view json_name = "ConnectionsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("connections", &ConnectionsResponse::connections));
    }
    bool operator==(const ConnectionsResponse&) const = default;
};

// 0 `id` to 6 `quote_asset`; 7 for any other key.
std::size_t connection_view_field_id(std::string_view key);
void connection_view_from_reader(json::TextReader& r, ConnectionView& out);
void serialize_connection_view(json::Writer& w, const ConnectionView& v);

Result<ConnectionsResponse, json::ReadError> connections_response_from_reader(std::string_view body);
std::string write_connections_response(const ConnectionsResponse& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::ConnectionView)
ZORVAN_CODEC_DECLARE(zorvan::records::ConnectionsResponse)
