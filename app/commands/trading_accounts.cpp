// The trading commands of the exchange keys and connections, the watchlist and the two resets,
// beside the coins and the archive of trading.cpp. None of them logs anything: key material goes
// into the one request body and nowhere else.
#include "app/commands/trading.h"

#include <utility>

#include "app/commands/areas.h"
#include "app/commands/daemon.h"
#include "app/commands/table.h"
#include "app/commands/trading_replies.h"
#include "client/symbol_text.h"
#include "records/daemon/archive.h"
#include "records/daemon/exchange_keys.h"
#include "records/daemon/instruments.h"
#include "records/daemon/market_data.h"
#include "records/requests/secret.h"

namespace zorvan::records::json {

template <class Tree>
void Codec<app::commands::KeysArg>::read_tree(const typename Tree::Node& n, app::commands::KeysArg& out) {
    try {
        Codec<ExchangeKeysPush>::template read_tree<Tree>(n, out.value);
    } catch (ReadFailure& failure) {
        // The failure must not quote a secret: those under the secret names, and in the array
        // form every string, since a secret one place off would be read as another member.
        std::vector<std::string_view> strings;
        auto take = [&](const nlohmann::json& v) {
            if (v.is_string() && !v.get_ref<const std::string&>().empty()) strings.push_back(v.get_ref<const std::string&>());
        };
        if (n.is_array()) {
            for (const auto& v : n) take(v);
        } else if (n.is_object()) {
            for (const char* key : {"api_secret", "private_key"}) {
                if (auto it = n.find(key); it != n.end()) take(*it);
            }
        }
        failure.error().message = redact_secrets(std::move(failure.error().message), strings);
        throw;
    }
}

}  // namespace zorvan::records::json

namespace zorvan::app::commands {

namespace {

using boost::asio::awaitable;
namespace api = client::api;

}  // namespace

// ---- the instrument a coin's configuration is made for

awaitable<Answer> daemon_instrument_for_config(Managed m, ConnectionSymbolArgs a) {
    client::DaemonCall call = api::instrument_for_config(a.symbol);
    co_return co_await daemon_reply<records::ResolvedInstrument>(std::move(m), std::move(call), a.connection);
}

// ---- exchange keys

awaitable<Answer> daemon_exchange_keys_status(Managed m, ConnectionArgs a) {
    client::DaemonCall call = api::exchange_keys_status();
    co_return co_await daemon_reply<records::ExchangeKeysStatus>(std::move(m), std::move(call), a.connection);
}

namespace {

// The push body, built outside the coroutine: only this function's frame holds the key texts.
client::DaemonCall push_keys_call(const PushExchangeKeysArgs& a) {
    records::ExchangeKeysPush keys;
    auto text = [](const std::optional<records::SecretText>& v) { return v ? v->expose() : std::string(); };
    keys.api_key = text(a.api_key);
    keys.api_secret = a.api_secret.value_or(records::SecretText());
    keys.private_key = a.private_key.value_or(records::SecretText());
    keys.account_address = text(a.account_address);
    keys.mode = a.mode;
    // Only the exact name picks the second exchange; no name is ever refused.
    keys.exchange = a.exchange == "hyperliquid" ? records::ExchangeId::Hyperliquid : records::ExchangeId::Bybit;
    return api::push_exchange_keys(client::JsonText{records::write_exchange_keys_push(keys)});
}

client::DaemonCall connection_add_call(const ConnectionAddArgs& a) {
    return api::connection_add(client::JsonText{records::write_exchange_keys_push(a.keys.value)}, a.label);
}

}  // namespace

awaitable<Answer> daemon_push_exchange_keys(Managed m, PushExchangeKeysArgs a) {
    // The push always addresses the daemon's primary connection.
    client::DaemonCall call = push_keys_call(a);
    co_return co_await daemon_reply<records::ExchangeKeysStatus>(std::move(m), std::move(call));
}

awaitable<Answer> daemon_replace_bybit_key(Managed m, ReplaceBybitKeyArgs a) {
    client::DaemonCall call = api::replace_bybit_key(a.api_key.expose(), a.api_secret.expose());
    co_return co_await daemon_reply<records::ExchangeKeysStatus>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_replace_agent_key(Managed m, ReplaceAgentKeyArgs a) {
    client::DaemonCall call = api::replace_agent_key(a.private_key.expose());
    co_return co_await daemon_reply<records::ExchangeKeysStatus>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_margin_to_cross(Managed m, ConnectionArgs a) {
    client::DaemonCall call = api::margin_to_cross();
    co_return co_await daemon_reply<records::ExchangeKeysStatus>(std::move(m), std::move(call), a.connection);
}

// ---- connections: they speak to the daemon as a whole, never with a connection parameter

awaitable<Answer> daemon_connections(Managed m, NoArgs) {
    client::DaemonCall call = api::connections();
    co_return co_await daemon_reply<ConnectionsReply>(std::move(m), std::move(call));
}

awaitable<Answer> daemon_connection_add(Managed m, ConnectionAddArgs a) {
    client::DaemonCall call = connection_add_call(a);
    co_return co_await daemon_reply<ConnectionsReply>(std::move(m), std::move(call));
}

awaitable<Answer> daemon_connection_rename(Managed m, ConnectionRenameArgs a) {
    client::DaemonCall call = api::connection_rename(a.id, a.label);
    co_return co_await daemon_reply<ConnectionsReply>(std::move(m), std::move(call));
}

awaitable<Answer> daemon_connection_delete(Managed m, IdArgs a) {
    client::DaemonCall call = api::connection_delete(a.id);
    co_return co_await daemon_reply<ConnectionsReply>(std::move(m), std::move(call));
}

// ---- watchlist

awaitable<Answer> daemon_watchlist(Managed m, ConnectionArgs a) {
    client::DaemonCall call = api::watchlist();
    co_return co_await daemon_reply<records::WatchlistResponse>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_watchlist_add(Managed m, ConnectionSymbolArgs a) {
    client::DaemonCall call = api::watchlist_add(a.symbol);
    co_return co_await daemon_reply<records::WatchlistResponse>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_watchlist_remove(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::watchlist_remove(a.symbol.text);
    co_return co_await daemon_reply<records::WatchlistResponse>(std::move(m), std::move(call), a.connection);
}

// ---- resets: the reply must be one JSON value, which is dropped; the answer is null

namespace {

awaitable<Answer> reset(Managed m, client::DaemonCall call, std::optional<std::int64_t> connection) {
    auto daemon = co_await open_daemon(std::move(m), connection);
    if (!daemon) co_return std::move(daemon).error();
    auto done = co_await daemon.value().call<client::AnyJson>(std::move(call));
    if (!done) co_return reject(done.error());
    co_return Answer::resolve(nullptr);
}

}  // namespace

awaitable<Answer> reset_exchange_keys(Managed m, ConnectionArgs a) {
    client::DaemonCall call = api::reset_exchange_keys();
    co_return co_await reset(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> reset_trades(Managed m, NoArgs) {
    client::DaemonCall call = api::reset_trades();
    co_return co_await reset(std::move(m), std::move(call), std::nullopt);
}

namespace {

constexpr Command trading_accounts[] = {
    command<daemon_watchlist>("daemon_watchlist"),
    command<daemon_watchlist_add>("daemon_watchlist_add"),
    command<daemon_watchlist_remove>("daemon_watchlist_remove"),
    command<daemon_instrument_for_config>("daemon_instrument_for_config"),
    command<daemon_exchange_keys_status>("daemon_exchange_keys_status"),
    command<daemon_push_exchange_keys>("daemon_push_exchange_keys"),
    command<daemon_replace_bybit_key>("daemon_replace_bybit_key"),
    command<daemon_replace_agent_key>("daemon_replace_agent_key"),
    command<daemon_margin_to_cross>("daemon_margin_to_cross"),
    command<reset_exchange_keys>("reset_exchange_keys"),
    command<reset_trades>("reset_trades"),
    command<daemon_connections>("daemon_connections"),
    command<daemon_connection_add>("daemon_connection_add"),
    command<daemon_connection_rename>("daemon_connection_rename"),
    command<daemon_connection_delete>("daemon_connection_delete"),
};

}  // namespace

std::span<const Command> trading_account_commands() {
    return trading_accounts;
}

}  // namespace zorvan::app::commands
