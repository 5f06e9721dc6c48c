/*
 * Wraps the codecs of the small status records in named functions. Each one works on the caller's
 * reader or writer at its current place, so these records can be read or written in the middle of
 * a coin's status.
 */
#include "records/daemon/coin_targets.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::TargetView)
ZORVAN_CODEC_DEFINE(zorvan::records::BandsView)
ZORVAN_CODEC_DEFINE(zorvan::records::SeriesWarmupView)
ZORVAN_CODEC_DEFINE(zorvan::records::WarmupView)

namespace zorvan::records {

using json::Codec;

void target_view_from_reader(json::TextReader& r, TargetView& out) { Codec<TargetView>::read(r, out); }
void bands_view_from_reader(json::TextReader& r, BandsView& out) { Codec<BandsView>::read(r, out); }
void warmup_view_from_reader(json::TextReader& r, WarmupView& out) { Codec<WarmupView>::read(r, out); }
void series_warmup_view_from_reader(json::TextReader& r, SeriesWarmupView& out) {
    Codec<SeriesWarmupView>::read(r, out);
}
// Goes through the codec of the optional, which accepts null; bands_view_from_reader expects the
// record itself.
void opt_bands_from_reader(json::TextReader& r, std::optional<BandsView>& out) {
    Codec<std::optional<BandsView>>::read(r, out);
}
void opt_warmup_from_reader(json::TextReader& r, std::optional<WarmupView>& out) {
    Codec<std::optional<WarmupView>>::read(r, out);
}

void serialize_target_view(json::Writer& w, const TargetView& v) { Codec<TargetView>::write(w, v); }
void serialize_bands_view(json::Writer& w, const BandsView& v) { Codec<BandsView>::write(w, v); }
// The nested `series` go out through the same call, and their key is dropped when there are none.
void serialize_warmup_view(json::Writer& w, const WarmupView& v) { Codec<WarmupView>::write(w, v); }
void serialize_series_warmup_view(json::Writer& w, const SeriesWarmupView& v) {
    Codec<SeriesWarmupView>::write(w, v);
}

}  // namespace zorvan::records
