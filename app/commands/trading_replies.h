#pragma once
// The records in which the trading commands hand the daemon's coin list and connection list to
// the page. Both are read from the daemon's reply like the shared records and written with
// every member present: an absent optional member goes out as null, never left out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/command.h"
#include "records/daemon/coins_response.h"
#include "records/daemon/connections.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

// The coins kept as the head of the command's answer: the text begins with the answer's opening
// brace and key, so that once the list is read the answer is finished on the same text instead
// of having the list copied into it.
struct CoinsAnswerHeadCodec {
    static constexpr std::string_view head = R"({"coins":)";
    static void read(records::json::TextReader& r, records::CoinListText& out) {
        out.json.assign(head);
        records::CoinListTextCodec::read_after(r, out.json);
    }
    static void write(records::json::Writer& w, const records::CoinListText& v) {
        w.raw(std::string_view(v.json).substr(head.size()));
    }
};

// The coin list: the coins, those not resumed after a restart, and when the last entry was made.
// The command hands the coins on untouched, so they are kept in their reply form from the start.
struct CoinsReply {
    records::CoinListText coins;  // with the answer's head before the list
    std::vector<records::NotResumedCoin> not_resumed;
    std::optional<std::int64_t> last_entry_ms;

    static std::size_t written_size_hint(const CoinsReply& r) {
        return 64 + r.coins.json.size() + 512 * r.not_resumed.size();
    }

    static constexpr std::string_view json_name = "CoinsResponse";
    static constexpr auto json_fields() {
        using namespace records::json;
        using R = CoinsReply;
        return fields(field("coins", &R::coins).with<CoinsAnswerHeadCodec>(),
                      field("not_resumed", &R::not_resumed).or_default(),
                      field("last_entry_ms", &R::last_entry_ms).or_default());
    }
};

static_assert(std::get<0>(CoinsReply::json_fields()).key == "coins",
              "the coins open the answer, so their text can carry its head");

// The coin list as the command's answer, written on the coins' own text: the same text as
// writing the record gives.
inline Answer resolve_record(CoinsReply&& reply) {
    records::json::Writer w;
    w.resume_object(std::move(reply.coins.json));
    records::json::RecordTable<CoinsReply>::write_members_from<1>(w, reply);
    w.end_object();
    return Answer::resolve_text(w.take());
}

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
