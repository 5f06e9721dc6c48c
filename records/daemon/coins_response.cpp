#include "records/daemon/coins_response.h"

#include <deque>
#include "records/json/codec_define.h"
#include "records/json/pass_through.h"

ZORVAN_CODEC_DEFINE(zorvan::records::NotResumedCoin)
ZORVAN_CODEC_DEFINE(zorvan::records::CoinsResponse)

namespace zorvan::records {

void CoinListCodec::read(json::TextReader& r, std::vector<CoinStatusView>& out) {
    out.clear();
    int c = r.peek();
    if (c != '[') {
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a sequence");
    }
    std::deque<CoinStatusView> gathered;
    r.begin_array();
    bool first = true;
    while (r.next_element(first)) json::Codec<CoinStatusView>::read(r, gathered.emplace_back());
    r.close_array();
    out.reserve(gathered.size());
    for (auto& coin : gathered) out.push_back(std::move(coin));
}

void CoinListCodec::write(json::Writer& w, const std::vector<CoinStatusView>& v) {
    json::Codec<std::vector<CoinStatusView>>::write(w, v);
}

void CoinListTextCodec::read(json::TextReader& r, CoinListText& out) {
    out.json.clear();
    read_after(r, out.json);
}

void CoinListTextCodec::read_after(json::TextReader& r, std::string& text) {
    int c = r.peek();
    if (c != '[') {
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a sequence");
    }
    json::Writer w;
    // Room for as much as the rest of the reply holds: a coin's reply form is about as long as
    // the daemon's text of it, mostly shorter.
    w.buffer() = std::move(text);
    w.buffer().reserve(w.buffer().size() + (r.size() - r.offset()));
    json::PassScratch scratch;
    r.begin_array();
    w.begin_array();
    bool first = true;
    while (r.next_element(first)) {
        w.element();
        json::PassThrough<CoinStatusView>::run(r, w, scratch);
    }
    r.close_array();
    w.end_array();
    text = w.take();
}

void CoinListTextCodec::write(json::Writer& w, const CoinListText& v) { w.raw(v.json); }

std::size_t not_resumed_coin_field_id(std::string_view key) {
    return daemon_detail::field_id<NotResumedCoin>(key);
}

void not_resumed_coin_from_reader(json::TextReader& r, NotResumedCoin& out) {
    json::Codec<NotResumedCoin>::read(r, out);
}

void serialize_not_resumed_coin(json::Writer& w, const NotResumedCoin& v) {
    json::Codec<NotResumedCoin>::write(w, v);
}

Result<CoinsResponse, json::ReadError> coins_response_from_reader(std::string_view body) {
    return json::read_text<CoinsResponse>(body);
}

std::string write_coins_response(const CoinsResponse& v) {
    json::Writer w;
    // A coin with full status takes about 2 KiB; growing a megabyte reply by doubling would copy
    // it several times over.
    w.buffer().reserve(64 + 2048 * v.coins.size() + 512 * v.not_resumed.size());
    json::Codec<CoinsResponse>::write(w, v);
    return w.take();
}

}  // namespace zorvan::records
