#include "records/daemon/coins_response.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <thread>

#include "records/json/codec_define.h"
#include "records/json/element_scan.h"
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

namespace {

// A list of coins at least this long (its text, in bytes) is read in parts side by side, each part
// at least this many coins.
constexpr std::size_t kPartsFrom = std::size_t{256} << 10;
constexpr std::size_t kCoinsPerPart = 16;
constexpr std::size_t kMostParts = 4;

struct Part {
    std::size_t first = 0, last = 0;  // the coins' spans
    std::string text;                 // their reply forms, separated by commas
    bool done = false;
};

// The coins of one part, each read from where its span begins by a reader that is the list's
// own in all else; done when every one was read and ended where its span ends.
void read_part(const json::TextReader& list, int budget, const std::vector<json::ElementSpan>& spans, Part& part) {
    try {
        json::TextReader r = list;
        json::Writer w;
        w.buffer().reserve(spans[part.last - 1].end - spans[part.first].begin);
        json::PassScratch scratch;
        for (std::size_t i = part.first; i < part.last; ++i) {
            r.reset({r.text().data() + spans[i].begin, budget});
            w.element();
            json::PassThrough<CoinStatusView>::run(r, w, scratch);
            if (r.offset() != spans[i].end) return;
        }
        part.text = w.take();
        part.done = true;
    } catch (...) {
        // Read again the usual way, which fails as it fails.
    }
}

// The list at the reader read in parts side by side and written after what `w` holds; false,
// nothing read and nothing written, where it is short or anything in it is not as the parts
// expect (a failure included: the list is then read the usual way, from its start).
bool read_in_parts(json::TextReader& r, json::Writer& w) {
    if (r.size() - r.offset() < kPartsFrom) return false;
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<json::ElementSpan> spans;
    std::size_t close = 0;
    if (threads < 2 || !json::find_object_elements(r.text(), r.offset(), spans, close)) return false;
    const std::size_t count = std::min({threads, kMostParts, spans.size() / kCoinsPerPart});
    if (count < 2) return false;

    const json::TextReader::Mark start = r.mark();
    r.begin_array();
    const int budget = r.mark().budget;
    // Parts of about equal length of text.
    std::vector<Part> parts(count);
    const std::size_t from = spans.front().begin, length = spans.back().end - from;
    std::size_t next = 0;
    for (std::size_t p = 0; p < count; ++p) {
        parts[p].first = next;
        const std::size_t until = from + length * (p + 1) / count;
        while (next < spans.size() && (p + 1 == count || spans[next].end <= until)) ++next;
        if (next == parts[p].first) ++next;
        parts[p].last = std::min(next, spans.size());
        next = parts[p].last;
    }
    {
        std::vector<std::jthread> workers;
        for (std::size_t p = 1; p < count; ++p) {
            if (parts[p].first == parts[p].last) continue;
            try {
                workers.emplace_back([&, p] { read_part(r, budget, spans, parts[p]); });
            } catch (const std::system_error&) {
                read_part(r, budget, spans, parts[p]);
            }
        }
        read_part(r, budget, spans, parts[0]);
    }
    const bool done = std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.done || p.first == p.last; });
    if (!done || parts.back().last != spans.size()) {
        r.reset(start);
        return false;
    }
    w.begin_array();
    for (const Part& p : parts) {
        if (p.first == p.last) continue;
        w.element();
        w.raw(p.text);
    }
    w.end_array();
    r.reset({r.text().data() + close, budget});
    r.close_array();
    return true;
}

}  // namespace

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
    if (read_in_parts(r, w)) {
        text = w.take();
        return;
    }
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
