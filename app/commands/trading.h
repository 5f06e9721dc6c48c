/*
 * Defines the argument records of the trading commands and how each is read from JSON. In most of
 * them json_fields ties each JSON key to the member it fills, and the filled record is then passed
 * by value to its command, which builds a daemon call from it. A connection member is not put into
 * that call but handed to the daemon road beside it. SegmentSymbol and KeysArg need an extra rule
 * while being read, so they have Codec specialisations at the end instead of a field table. Those
 * rules run during reading, so a command body can rely on them.
 */
#pragma once
// The trading commands' arguments: coins, the archive, exchange keys and connections, the
// watchlist. Their bodies call the daemon through the daemon road (app/commands/daemon.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "records/coin_config.h"
#include "records/enums.h"
#include "records/requests/access.h"
#include "records/requests/secret_codec.h"

namespace zorvan::app::commands {

// A symbol that goes into a request path as one segment: any text, taken as received, except
// "." and "..", which the URL rules would resolve into another endpoint.
struct SegmentSymbol {
    // The dot rule is kept by the codec alone. A SegmentSymbol filled directly in code has not
    // been through it.
    std::string text;
    static constexpr std::string_view json_name = "SegmentSymbol";
};

// Shared by the commands that need just a coin's symbol: drop pending, adopt, retry, resume and
// pause, and also the watchlist removal. A member added here changes the arguments of them all.
struct ConnectionSegmentArgs {
    // Absent is passed on as absent and not replaced by a number, so it differs from connection 0.
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    static constexpr std::string_view json_name = "ConnectionSegmentArgs";
    // A member is filled only if it has an entry here, and the quoted text, not the member's name,
    // is the JSON key.
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &ConnectionSegmentArgs::connection),
                      field("symbol", &ConnectionSegmentArgs::symbol));
    }
};

// Has no connection member, because the coin list is asked for without one.
struct DaemonCoinsArgs {
    std::optional<bool> all;
    static constexpr std::string_view json_name = "DaemonCoinsArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("all", &DaemonCoinsArgs::all));
    }
};

struct CoinStartArgs {
    std::optional<std::int64_t> connection;
    records::CoinConfig config;
    // The start command treats an absent value as false.
    std::optional<bool> adopt;
    static constexpr std::string_view json_name = "CoinStartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &CoinStartArgs::connection), field("config", &CoinStartArgs::config),
                      field("adopt", &CoinStartArgs::adopt));
    }
};

// Carries the symbol beside the configuration because the two travel apart: the symbol names the
// coin in the call, the configuration is its body.
struct CoinReconfigureArgs {
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    records::CoinConfig config;
    static constexpr std::string_view json_name = "CoinReconfigureArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = CoinReconfigureArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("config", &A::config));
    }
};

struct CoinStopArgs {
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    // An enum and not free text, so the command can send only a name that StopKind has. The
    // initial value keeps a default-built record well defined.
    records::StopKind kind = records::StopKind::CloseAndContinue;
    static constexpr std::string_view json_name = "CoinStopArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = CoinStopArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("kind", &A::kind));
    }
};

struct CoinClosePartArgs {
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    // Handed on in percent, not as a fraction, so half is 50.
    double percent = 0;
    static constexpr std::string_view json_name = "CoinClosePartArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = CoinClosePartArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("percent", &A::percent));
    }
};

struct CoinMoveStopArgs {
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    // The 0 is only the starting value of the member and does not mean "no price".
    double price = 0;
    static constexpr std::string_view json_name = "CoinMoveStopArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = CoinMoveStopArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("price", &A::price));
    }
};

struct CoinMoveTakeArgs {
    std::optional<std::int64_t> connection;
    SegmentSymbol symbol;
    // Optional, unlike the price of a stop move: the command passes an absent price on as absent.
    std::optional<double> price;
    static constexpr std::string_view json_name = "CoinMoveTakeArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = CoinMoveTakeArgs;
        return fields(field("connection", &A::connection), field("symbol", &A::symbol), field("price", &A::price));
    }
};

struct ArchiveDeleteArgs {
    std::optional<std::int64_t> connection;
    std::int64_t id = 0;
    static constexpr std::string_view json_name = "ArchiveDeleteArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &ArchiveDeleteArgs::connection), field("id", &ArchiveDeleteArgs::id));
    }
};

// Key material is read as secret text: a reading failure never quotes it.
struct PushExchangeKeysArgs {
    // The key members are optional because a push need not carry them all. When the push body is
    // built, an absent one becomes an empty text, so the daemon's record still has each member.
    std::optional<records::SecretText> api_key;
    std::optional<records::SecretText> api_secret;
    std::optional<records::SecretText> private_key;
    std::optional<records::SecretText> account_address;
    std::string mode;
    // Compared letter by letter when the body is built: "hyperliquid" gives Hyperliquid, while
    // "Hyperliquid", any other text or no value gives Bybit.
    std::optional<std::string> exchange;
    static constexpr std::string_view json_name = "PushExchangeKeysArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = PushExchangeKeysArgs;
        // The keys are in camel case here, whereas the credentials of a new connection are read
        // under names such as "api_secret". The two forms are not interchangeable.
        return fields(field("apiKey", &A::api_key), field("apiSecret", &A::api_secret),
                      field("privateKey", &A::private_key), field("accountAddress", &A::account_address),
                      field("mode", &A::mode), field("exchange", &A::exchange));
    }
};

// Key and secret are both plain members, not optional ones, since the replacement call takes them
// as a pair.
struct ReplaceBybitKeyArgs {
    std::optional<std::int64_t> connection;
    records::SecretText api_key;
    records::SecretText api_secret;
    static constexpr std::string_view json_name = "ReplaceBybitKeyArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = ReplaceBybitKeyArgs;
        return fields(field("connection", &A::connection), field("apiKey", &A::api_key),
                      field("apiSecret", &A::api_secret));
    }
};

struct ReplaceAgentKeyArgs {
    std::optional<std::int64_t> connection;
    records::SecretText private_key;
    static constexpr std::string_view json_name = "ReplaceAgentKeyArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &ReplaceAgentKeyArgs::connection),
                      field("privateKey", &ReplaceAgentKeyArgs::private_key));
    }
};

// The credentials of a new connection: an ExchangeKeysPush whose reading failure never quotes
// a secret it was given.
struct KeysArg {
    // The wrapper exists so that a codec of its own can be chosen for it. It adds no level to the
    // JSON, as the node is read straight into this member.
    records::ExchangeKeysPush value;
    static constexpr std::string_view json_name = "ExchangeKeysPush";
};

// The credentials sit under "keys" with the label beside them. The command writes the credentials
// as the JSON body text and passes the label separately.
struct ConnectionAddArgs {
    KeysArg keys;
    std::optional<std::string> label;
    static constexpr std::string_view json_name = "ConnectionAddArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("keys", &ConnectionAddArgs::keys), field("label", &ConnectionAddArgs::label));
    }
};

struct ConnectionRenameArgs {
    // Names the connection to rename. It is an argument of the call itself, not the connection the
    // request is addressed through.
    std::int64_t id = 0;
    std::optional<std::string> label;
    static constexpr std::string_view json_name = "ConnectionRenameArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &ConnectionRenameArgs::id), field("label", &ConnectionRenameArgs::label));
    }
};

}  // namespace zorvan::app::commands

namespace zorvan::records::json {

// Declared in the header so that each file reading a segment symbol sees this specialisation and
// not the general codec. It has only read_tree, so the type can be read from a parsed tree but not
// written.
template <>
struct Codec<app::commands::SegmentSymbol> {
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, app::commands::SegmentSymbol& out);
};

// The body is in trading_accounts.cpp, beside the command that uses it. It catches a failed read,
// takes the secrets out of the message and throws the same failure on.
template <>
struct Codec<app::commands::KeysArg> {
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, app::commands::KeysArg& out);
};

}  // namespace zorvan::records::json
