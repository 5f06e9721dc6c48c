// The trading commands of the coins and the archive. Each reads its arguments, sends one
// request to the paired daemon on the daemon road and answers the daemon's record unchanged,
// or the road's error reply. The exchange keys, connections, watchlist and resets are in
// trading_accounts.cpp.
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

// Reads the node with the plain string codec first, so a value that is not a string fails there,
// before the dot check. A rejected symbol fails the whole read of the arguments, so the command
// body is not entered and nothing is sent.
template <class Tree>
void Codec<app::commands::SegmentSymbol>::read_tree(const typename Tree::Node& n, app::commands::SegmentSymbol& out) {
    Codec<std::string>::template read_tree<Tree>(n, out.text);
    if (client::is_dot_segment(out.text)) {
        tree_fail("invalid value: string \"" + out.text + "\", expected a symbol other than \".\" and \"..\"");
    }
}

// Instantiated here for both trees, so that the other file of the trading commands reads a
// segment symbol without a copy of its own.
template void Codec<app::commands::SegmentSymbol>::read_tree<ValueTree>(const ValueTree::Node&,
                                                                      app::commands::SegmentSymbol&);
// The template's body is in this source file alone, so reading a segment symbol from a further
// tree type needs another instantiation here, or the program won't link.
template void Codec<app::commands::SegmentSymbol>::read_tree<ContentTree>(const ContentTree::Node&,
                                                                        app::commands::SegmentSymbol&);

}  // namespace zorvan::records::json

namespace zorvan::app::commands {

// Reading needs no special form, so it goes to the shared vector codec. Only the writing below
// differs.
void ConnectionListCodec::read(records::json::TextReader& r, std::vector<records::ConnectionView>& out) {
    records::json::Codec<std::vector<records::ConnectionView>>::read(r, out);
}

// Spells the members out by hand, so a member added to ConnectionView does not reach the page
// until it gets a key here.
void ConnectionListCodec::write(records::json::Writer& w, const std::vector<records::ConnectionView>& v) {
    using records::json::Codec;
    w.begin_array();
    for (const auto& c : v) {
        w.element();
        w.begin_object();
        w.plain_key("id");
        w.i64(c.id);
        w.plain_key("exchange");
        Codec<records::ExchangeId>::write(w, c.exchange);
        w.plain_key("mode");
        w.string(c.mode);
        w.plain_key("account");
        // The key is written whether or not there is an account. The optional's codec then writes
        // the text or null, and the same holds for the label below.
        Codec<std::optional<std::string>>::write(w, c.account);
        w.plain_key("label");
        Codec<std::optional<std::string>>::write(w, c.label);
        w.plain_key("primary");
        w.boolean(c.primary);
        w.plain_key("quote_asset");
        w.string(c.quote_asset);
        w.end_object();
    }
    w.end_array();
}

namespace {

using boost::asio::awaitable;
namespace api = client::api;

// Turns the configuration into finished JSON text once, so that start and reconfigure send the
// same form of it.
client::JsonText config_body(const records::CoinConfig& config) {
    return client::JsonText{records::json::write_compact(config)};
}

// An absent adopt becomes false here, so leaving it out and sending false give the same request.
client::DaemonCall coin_start_call(const CoinStartArgs& a) {
    return api::coin_start(config_body(a.config), a.adopt.value_or(false));
}

// The symbol goes to the call apart from the configuration body. Its codec has already refused "."
// and "..", so it can stand as a path segment.
client::DaemonCall coin_reconfigure_call(const CoinReconfigureArgs& a) {
    return api::coin_reconfigure(a.symbol.text, config_body(a.config));
}

}  // namespace

// ---- coins

awaitable<Answer> daemon_coins(Managed m, DaemonCoinsArgs a) {
    // "connection=all" is part of the path; the client itself has no connection.
    client::DaemonCall call = api::coins(a.all.value_or(false));
    // An absent flag has become false by now. Like the other coin commands, this one names
    // CoinsReply, which keeps the list as text instead of parsing it into coin records.
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call));
}

// The arguments are taken by value because a Boost.Asio awaitable starts its body only when
// awaited. A reference could by then point to an object that is gone, while a copy lives in the
// coroutine's frame.
awaitable<Answer> daemon_coin_start(Managed m, CoinStartArgs a) {
    client::DaemonCall call = coin_start_call(a);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_reconfigure(Managed m, CoinReconfigureArgs a) {
    // The call is built in full before the first suspension. The connection is not part of it and
    // goes to the daemon road as a separate argument.
    client::DaemonCall call = coin_reconfigure_call(a);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_drop_pending(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::coin_drop_pending(a.symbol.text);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_adopt(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::coin_adopt(a.symbol.text);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_stop(Managed m, CoinStopArgs a) {
    // The kind was read into an enum, and its name is what the call is given, so the text sent
    // comes from the enum's own names and not from the page.
    client::DaemonCall call = api::coin_stop(a.symbol.text, records::enum_name(a.kind));
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_move_take(Managed m, CoinMoveTakeArgs a) {
    // The optional price is passed on as it is, so no price stays distinct from a price of 0.
    client::DaemonCall call = api::coin_move_take(a.symbol.text, a.price);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_move_stop(Managed m, CoinMoveStopArgs a) {
    // Unlike the take, a stop move carries a plain number, so there is no way here to ask for "no
    // price".
    client::DaemonCall call = api::coin_move_stop(a.symbol.text, a.price);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_close_part(Managed m, CoinClosePartArgs a) {
    // The percent is handed over as given: 25 goes in as 25 and is not turned into the fraction
    // 0.25 here.
    client::DaemonCall call = api::coin_close_part(a.symbol.text, a.percent);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_retry(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::coin_retry(a.symbol.text);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_resume(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::coin_resume(a.symbol.text);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_coin_pause(Managed m, ConnectionSegmentArgs a) {
    client::DaemonCall call = api::coin_pause(a.symbol.text);
    co_return co_await daemon_reply<CoinsReply>(std::move(m), std::move(call), a.connection);
}

// ---- archive

awaitable<Answer> daemon_archive(Managed m, ConnectionArgs a) {
    client::DaemonCall call = api::archive();
    // The archive commands name a shared record as the reply type, not one from trading_replies.h,
    // since the archive needs no answer form of its own.
    co_return co_await daemon_reply<records::ArchiveResponse>(std::move(m), std::move(call), a.connection);
}

awaitable<Answer> daemon_archive_delete(Managed m, ArchiveDeleteArgs a) {
    // The reply is read as the same record that daemon_archive answers with, so the page can
    // handle both answers alike.
    client::DaemonCall call = api::archive_delete(a.id);
    co_return co_await daemon_reply<records::ArchiveResponse>(std::move(m), std::move(call), a.connection);
}

namespace {

// Each row ties a function, given as a template argument, to the name it is listed under. A new
// command in this file stays unlisted until it has a row here. The commands of
// trading_accounts.cpp have a table of their own.
constexpr Command trading[] = {
    command<daemon_coins>("daemon_coins"),
    command<daemon_coin_start>("daemon_coin_start"),
    command<daemon_coin_reconfigure>("daemon_coin_reconfigure"),
    command<daemon_coin_drop_pending>("daemon_coin_drop_pending"),
    command<daemon_coin_stop>("daemon_coin_stop"),
    command<daemon_coin_pause>("daemon_coin_pause"),
    command<daemon_coin_resume>("daemon_coin_resume"),
    command<daemon_coin_retry>("daemon_coin_retry"),
    command<daemon_coin_adopt>("daemon_coin_adopt"),
    command<daemon_coin_close_part>("daemon_coin_close_part"),
    command<daemon_coin_move_stop>("daemon_coin_move_stop"),
    command<daemon_coin_move_take>("daemon_coin_move_take"),
    command<daemon_archive>("daemon_archive"),
    command<daemon_archive_delete>("daemon_archive_delete"),
};

}  // namespace

// The span takes its length from the array, so a new row needs no count to be changed. The array
// has static storage, so the span stays valid for the whole run.
std::span<const Command> trading_commands() {
    return trading;
}

}  // namespace zorvan::app::commands
