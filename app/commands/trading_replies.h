#pragma once
// The records in which the trading commands hand the daemon's coin list and connection list to
// the page. Both are read from the daemon's reply like the shared records and written with
// every member present: an absent optional member goes out as null, never left out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/daemon/coins_response.h"
#include "records/daemon/connections.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

// The coin list: the coins, those not resumed after a restart, and when the last entry was made.
// The command hands the coins on untouched, so they are kept in their reply form from the start.
struct CoinsReply {
    records::CoinListText coins;
    std::vector<records::NotResumedCoin> not_resumed;
    std::optional<std::int64_t> last_entry_ms;

    static std::size_t written_size_hint(const CoinsReply& r) {
        return 64 + r.coins.json.size() + 512 * r.not_resumed.size();
    }

    static constexpr std::string_view json_name = "CoinsResponse";
    static constexpr auto json_fields() {
        using namespace records::json;
        using R = CoinsReply;
        return fields(field("coins", &R::coins).with<records::CoinListTextCodec>(),
                      field("not_resumed", &R::not_resumed).or_default(),
                      field("last_entry_ms", &R::last_entry_ms).or_default());
    }
};

// The connection list, each connection with all seven members.
struct ConnectionListCodec {
    static void read(records::json::TextReader& r, std::vector<records::ConnectionView>& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::vector<records::ConnectionView>& out) {
        records::json::Codec<std::vector<records::ConnectionView>>::template read_tree<Tree>(n, out);
    }
    static void write(records::json::Writer& w, const std::vector<records::ConnectionView>& v);
};

struct ConnectionsReply {
    std::vector<records::ConnectionView> connections;

    static constexpr std::string_view json_name = "ConnectionsResponse";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connections", &ConnectionsReply::connections).with<ConnectionListCodec>());
    }
};

}  // namespace zorvan::app::commands
