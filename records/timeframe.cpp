/*
 * Converts timeframes between their names, their one-byte form and the bits of a mask. Walking a
 * mask always goes through tfs_iter, so tfs_collect and TfsCodec::write give the same fixed order.
 */
#include "records/timeframe.h"

#include <bit>

namespace zorvan::records {

std::optional<Timeframe> timeframe_from_name(std::string_view n) {
    switch (n.size()) {
        case 1:
            switch (n[0]) {
                case '1': return Timeframe::M1;
                case '3': return Timeframe::M3;
                case '5': return Timeframe::M5;
                case 'D': return Timeframe::D;
                default: return std::nullopt;
            }
        case 2:
            if (n == "15") return Timeframe::M15;
            if (n == "30") return Timeframe::M30;
            if (n == "60") return Timeframe::M60;
            return std::nullopt;
        case 3:
            if (n == "120") return Timeframe::M120;
            if (n == "240") return Timeframe::M240;
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::string_view timeframe_name(Timeframe tf) { return json::enum_name(tf); }

std::vector<std::uint8_t> tfs_collect(TimeframeMask m) {
    std::vector<std::uint8_t> out;
    // Mask 5 has bits 0 and 2 set and gives 255, then 1 for M3.
    for (auto tf : tfs_iter(m)) out.push_back(timeframe_byte(tf));
    return out;
}

// Bits 10 to 15 count here although tfs_iter stops before them.
int tfs_count(TimeframeMask m) { return std::popcount(static_cast<unsigned>(m)); }

void TfsCodec::read(json::TextReader& r, TimeframeMask& out) {
    int c = r.peek();
    if (c != '[') {
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a sequence");
    }
    r.begin_array();
    TimeframeMask m = 0;
    bool first = true;
    while (r.next_element(first)) {
        OptionalTimeframe tf;
        json::Codec<OptionalTimeframe>::read(r, tf);
        m |= timeframe_bit(tf);
    }
    r.close_array();
    // Assigned only once the array has closed. Duplicates merge and order is lost: ["D",null,"D"]
    // becomes 512 | 1 = 513 and is written as [null,"D"]. An empty array gives 0.
    out = m;
}

void TfsCodec::write(json::Writer& w, TimeframeMask m) {
    w.begin_array();
    for (auto tf : tfs_iter(m)) {
        w.element();
        if (tf) w.string(timeframe_name(*tf));
        else w.null();
    }
    w.end_array();
}

}  // namespace zorvan::records
