#include "records/daemon/coins_response.h"

#include <algorithm>
#include <deque>

#include "base/side_by_side.h"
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

namespace {

// A list of coins with at least this much text after it (in bytes) is read in parts side by side,
// each part at least kPartBytes of it.
constexpr std::size_t kPartsFrom = std::size_t{256} << 10;
constexpr std::size_t kPartBytes = std::size_t{64} << 10;
constexpr std::size_t kMostParts = 4;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// One part of the list: the coins from the first one that begins at or after `from` (the list's
// first one for the first part) up to the first one that begins at or after `until`.
struct Part {
    std::size_t from = 0, until = 0;
    std::size_t first = 0;  // where its first coin begins
    std::size_t stop = 0;   // where the coin after its last begins, or the list's closing bracket
    bool closed = false;    // it read up to the list's closing bracket
    bool done = false;
    std::string text;  // the coins' reply forms, separated by commas
};

// Where a part's first coin begins, found without knowing what the text there is: the first
// opening brace at or after `from` that stands after a closing brace and a comma (white space
// apart) and where a whole coin reads, followed by a comma or the list's closing bracket. The
// coin is read and written; the reader stands after it. Positions inside a text or an inner
// object may pass for it: whether it is where the coins before it end is checked afterwards. (A
// coin whose first key holds an escape is passed over: the parts then do not join up.)
bool find_first_coin(json::TextReader& r, int budget, json::Writer& w, json::PassScratch& s, Part& part) {
    const std::string_view text = r.text();
    for (std::size_t q = part.from; q < text.size(); ++q) {
        q = text.find('{', q);
        if (q == std::string_view::npos) return false;
        std::size_t b = q;
        while (b > 0 && is_space(text[b - 1])) --b;
        if (b == 0 || text[b - 1] != ',') continue;
        --b;
        while (b > 0 && is_space(text[b - 1])) --b;
        if (b == 0 || text[b - 1] != '}') continue;
        // The objects of the lists inside a coin start with keys a coin does not have: those are
        // passed over without being read.
        std::size_t k = q + 1;
        while (k < text.size() && is_space(text[k])) ++k;
        const std::size_t key_end = k < text.size() && text[k] == '"' ? text.find('"', k + 1) : std::string_view::npos;
        std::size_t hint = 0;
        if (key_end == std::string_view::npos ||
            json::RecordTable<CoinStatusView>::match(text.substr(k + 1, key_end - k - 1), hint) < 0) {
            continue;
        }
        const json::Writer::Mark at = w.mark();
        try {
            r.reset({text.data() + q, budget});
            w.element();
            json::PassThrough<CoinStatusView>::run(r, w, s);
            const int c = r.peek();
            if (c == ',' || c == ']') {
                part.first = q;
                return true;
            }
        } catch (json::ReadFailure&) {
        }
        w.reset(at);
        s.aside.clear();
    }
    return false;
}

// The coins of one part, read by a reader that is the list's own in all else (`list` stands after
// the list's opening bracket). Done where every coin read; failures are left to the usual reading.
void read_part(const json::TextReader& list, int budget, bool first_part, Part& part) {
    try {
        json::TextReader r = list;
        json::Writer w;
        w.buffer().reserve(part.until - part.from + (part.until - part.from) / 8);
        json::PassScratch scratch;
        bool first = true;
        if (first_part) {
            part.first = r.offset();
        } else {
            if (!find_first_coin(r, budget, w, scratch, part)) return;
            first = false;
        }
        for (;;) {
            if (!r.next_element(first)) {
                part.closed = true;
                part.stop = r.offset();
                break;
            }
            if (r.offset() >= part.until) {
                part.stop = r.offset();
                break;
            }
            w.element();
            json::PassThrough<CoinStatusView>::run(r, w, scratch);
        }
        part.text = w.take();
        part.done = true;
    } catch (...) {
        // Read again the usual way, which fails as it fails.
    }
}

// The list at the reader read in parts side by side and written after what `w` holds; false,
// nothing read and nothing written, where the text is short or the parts do not join up (a
// failure included: the list is then read the usual way, from its start). Each part but the first
// finds its own first coin; the parts join up where each one stops just where the next begins, so
// that every coin was read from where the list's own reading would read it.
bool read_in_parts(json::TextReader& r, json::Writer& w) {
    const std::size_t rest = r.size() - r.offset();
    if (rest < kPartsFrom) return false;
    const std::size_t count = std::min({base::side_by_side_width(), kMostParts, rest / kPartBytes});
    if (count < 2) return false;

    const json::TextReader::Mark start = r.mark();
    r.begin_array();
    const int budget = r.mark().budget;
    std::vector<Part> parts(count);
    for (std::size_t p = 0; p < count; ++p) {
        parts[p].from = r.offset() + rest * p / count;
        parts[p].until = p + 1 < count ? r.offset() + rest * (p + 1) / count : r.size();
    }
    base::run_side_by_side(count, [&](std::size_t p) { read_part(r, budget, p == 0, parts[p]); });
    // The parts up to the one that read to the list's end, each begun where the one before it
    // stopped (parts past the list's end found nothing of it, or something else).
    std::size_t joined = 0;
    while (parts[joined].done && !parts[joined].closed && joined + 1 < count && parts[joined + 1].done &&
           parts[joined + 1].first == parts[joined].stop) {
        ++joined;
    }
    if (!parts[joined].done || !parts[joined].closed) {
        r.reset(start);
        return false;
    }
    w.begin_array();
    for (std::size_t p = 0; p <= joined; ++p) {
        if (parts[p].text.empty()) continue;
        w.element();
        w.raw(parts[p].text);
    }
    w.end_array();
    r.reset({r.text().data() + parts[joined].stop, budget});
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
