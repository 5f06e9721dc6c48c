#pragma once
// The coin list: the body of GET /v1/coins and of every coin action. Besides the running coins it
// carries the coins the daemon did not bring back up after its own restart; nobody manages those
// positions until they are resumed or removed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/daemon/coin_status.h"
#include "records/daemon/common.h"
#include "records/errors/error_body.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct NotResumedCoin {
    std::int64_t connection = 0;
    std::string symbol;
    std::optional<CoinConfig> config;  // its element must stand in the array form (null allowed)
    std::string state;
    ErrorBody reason;  // "coin_resuming": still coming up; any other code: failed to resume
    bool retrying = false;
    std::int64_t since_ms = 0;
    std::uint32_t attempts = 0;
    double realized_pnl = 0;

    static constexpr std::string_view json_name = "NotResumedCoin";
    static constexpr auto json_fields() {
        using namespace json;
        using N = NotResumedCoin;
        return fields(field("connection", &N::connection).or_default(),
                      field("symbol", &N::symbol),
                      field("config", &N::config),
                      field("state", &N::state),
                      field("reason", &N::reason),
                      field("retrying", &N::retrying),
                      field("since_ms", &N::since_ms),
                      field("attempts", &N::attempts),
                      field("realized_pnl", &N::realized_pnl).or_default());
    }
    bool operator==(const NotResumedCoin&) const = default;
};

// The `coins` list: read like any list of records, but gathered without relocating the
// elements while the list grows (a coin with full status is a few KiB, and a reply can hold
// hundreds), then moved once into a list of the exact size.
struct CoinListCodec {
    static void read(json::TextReader& r, std::vector<CoinStatusView>& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::vector<CoinStatusView>& out) {
        json::Codec<std::vector<CoinStatusView>>::template read_tree<Tree>(n, out);
    }
    static void write(json::Writer& w, const std::vector<CoinStatusView>& v);
};

// The `coins` list carried through in its reply form, for a caller that hands the list on
// without looking into it. Each coin is written as it is read, without being built as a record
// (see json::PassThrough). The reading fails where reading the list of records fails, with the
// same failure, and the text is what writing that list gives.
struct CoinListText {
    std::string json;  // compact JSON array
    bool operator==(const CoinListText&) const = default;
};

struct CoinListTextCodec {
    static void read(json::TextReader& r, CoinListText& out);
    // The same reading, the list's text appended to `text` (a caller that builds a larger text
    // around the list starts it with what goes before).
    static void read_after(json::TextReader& r, std::string& text);
    static void write(json::Writer& w, const CoinListText& v);
};

struct CoinsResponse {
    std::vector<CoinStatusView> coins;
    std::vector<NotResumedCoin> not_resumed;

    static constexpr std::string_view json_name = "CoinsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("coins", &CoinsResponse::coins).with<CoinListCodec>(),
                      field("not_resumed", &CoinsResponse::not_resumed).or_default());
    }
    bool operator==(const CoinsResponse&) const = default;
};

// 0 `connection` to 8 `realized_pnl`; 9 for any other key.
std::size_t not_resumed_coin_field_id(std::string_view key);

// One unresumed coin at the reader's position; failures are thrown as json::ReadFailure.
void not_resumed_coin_from_reader(json::TextReader& r, NotResumedCoin& out);
void serialize_not_resumed_coin(json::Writer& w, const NotResumedCoin& v);

// The whole body of a 2xx reply: the record, or the first reading failure with its position.
Result<CoinsResponse, json::ReadError> coins_response_from_reader(std::string_view body);
// The reply form handed to the web interface.
std::string write_coins_response(const CoinsResponse& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::NotResumedCoin)
ZORVAN_CODEC_DECLARE(zorvan::records::CoinsResponse)
