#pragma once
// Credentials and server access the web interface hands over once: the exchange keys the client
// passes to the daemon without keeping them, and how to reach the user's server for installing.
// Both carry secrets: their texts have no debug form, and no reading failure quotes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "records/enums.h"
#include "records/json/codec_decl.h"
#include "records/json/result.h"
#include "records/requests/secret.h"

namespace zorvan::records {

// The credentials of one exchange account; the fields of the other exchange stay empty.
struct ExchangeKeysPush {
    std::string api_key;         // Bybit
    SecretText api_secret;       // Bybit
    SecretText private_key;      // Hyperliquid: the agent's key
    std::string account_address; // Hyperliquid
    std::string mode;            // passed on unchecked ("mainnet", "demo", "testnet")
    ExchangeId exchange = ExchangeId::Bybit;

    static constexpr std::string_view json_name = "ExchangeKeysPush";
    static constexpr auto json_fields();
    bool operator==(const ExchangeKeysPush&) const = default;
};

struct InstallParams {
    std::string host;
    std::uint16_t ssh_port = 22;
    std::string user = "root";
    std::optional<SecretText> password;        // an empty one is kept (the installer skips it)
    std::optional<SecretText> private_key;     // OpenSSH key text
    std::optional<SecretText> key_passphrase;
    std::uint16_t daemon_port = 8443;
    bool rotate_token = false;

    static constexpr std::string_view json_name = "InstallParams";
    static constexpr auto json_fields();
    bool operator==(const InstallParams&) const = default;
};

// The command argument readers: the plain rejection text on failure,
// "invalid args `{key}` for command `{command}`: {text}", with every secret of the argument
// that the text would quote replaced by "***".
Result<ExchangeKeysPush, std::string> exchange_keys_push_arg(const nlohmann::json& args,
                                                             std::string_view key,
                                                             std::string_view command);
Result<InstallParams, std::string> install_params_arg(const nlohmann::json& args, std::string_view key,
                                                      std::string_view command);

// The keys pushed for the primary connection, built from the command's separate arguments
// apiKey, apiSecret, privateKey, accountAddress (missing or null: empty), mode (required text)
// and exchange ("hyperliquid" exactly gives Hyperliquid, anything else Bybit; never refused).
Result<ExchangeKeysPush, std::string> exchange_keys_push_from_args(const nlohmann::json& args,
                                                                   std::string_view command);

// The whole body of POST /v1/secrets/exchange: all six keys in order, empty texts as "".
std::string write_exchange_keys_push(const ExchangeKeysPush& v);
// The body of POST /v1/connections: {"keys":…,"label":… or null}.
std::string write_connection_add_body(const ExchangeKeysPush& keys, const std::optional<std::string>& label);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::ExchangeKeysPush)
ZORVAN_CODEC_DECLARE(zorvan::records::InstallParams)
