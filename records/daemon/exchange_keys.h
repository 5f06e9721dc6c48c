#pragma once
// The state of the exchange keys the daemon holds for one connection: the reply of GET and POST
// /v1/secrets/exchange, of replacing the key or the agent key, and of the switch to cross margin.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/daemon/common.h"
#include "records/enums.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct ExchangeKeysStatus {
    bool configured = false;
    bool restarting = false;  // the daemon restarts to take keys just sent into use
    std::optional<std::string> api_key_masked;  // must stand in the array form (null allowed)
    std::optional<std::int64_t> agent_valid_until_ms;
    bool agent_rejected = false;
    std::optional<std::string> key_rejected_reason;  // "ip": the server is not on the key's list
    std::optional<bool> key_ip_bound;
    bool key_replace = false;
    bool margin_isolated = false;
    bool keys_unreadable = false;
    std::optional<std::string> mode;  // must stand in the array form (null allowed)
    std::optional<ExchangeId> exchange;

    static constexpr std::string_view json_name = "ExchangeKeysStatus";
    static constexpr auto json_fields() {
        using namespace json;
        using K = ExchangeKeysStatus;
        return fields(field("configured", &K::configured),
                      field("restarting", &K::restarting).or_default(),
                      field("api_key_masked", &K::api_key_masked),
                      field("agent_valid_until_ms", &K::agent_valid_until_ms).or_default(),
                      field("agent_rejected", &K::agent_rejected).or_default(),
                      field("key_rejected_reason", &K::key_rejected_reason).or_default(),
                      field("key_ip_bound", &K::key_ip_bound).or_default(),
                      field("key_replace", &K::key_replace).or_default(),
                      field("margin_isolated", &K::margin_isolated).or_default(),
                      field("keys_unreadable", &K::keys_unreadable).or_default(),
                      field("mode", &K::mode),
                      field("exchange", &K::exchange).or_default());
    }
    bool operator==(const ExchangeKeysStatus&) const = default;
};

// 0 `configured` to 11 `exchange`; 12 for any other key.
std::size_t exchange_keys_status_field_id(std::string_view key);

Result<ExchangeKeysStatus, json::ReadError> exchange_keys_status_from_reader(std::string_view body);
std::string write_exchange_keys_status(const ExchangeKeysStatus& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::ExchangeKeysStatus)
