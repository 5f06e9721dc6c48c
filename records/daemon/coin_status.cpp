/*
 * Exposes the CoinStatusView codec as functions for one coin inside a larger text: the reader and
 * writer passed in carry the position, so calls can follow one another.
 */
#include "records/daemon/coin_status.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::CoinStatusView)

namespace zorvan::records {

std::size_t coin_status_field_id(std::string_view key) {
    return daemon_detail::field_id<CoinStatusView>(key);
}

void coin_status_view_from_reader(json::TextReader& r, CoinStatusView& out) {
    json::Codec<CoinStatusView>::read(r, out);
}

void serialize_coin_status_view(json::Writer& w, const CoinStatusView& v) {
    json::Codec<CoinStatusView>::write(w, v);
}

}  // namespace zorvan::records
