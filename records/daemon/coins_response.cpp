#include "records/daemon/coins_response.h"

ZORVAN_RECORD_CODEC_DEF(zorvan::records::NotResumedCoin)
ZORVAN_RECORD_CODEC_DEF(zorvan::records::CoinsResponse)

namespace zorvan::records {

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

std::string write_coins_response(const CoinsResponse& v) { return json::write_compact(v); }

}  // namespace zorvan::records
