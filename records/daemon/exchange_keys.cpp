/*
 * Compiles the key status codec and wraps it for whole bodies in both directions, with a lookup
 * from a key to its field number, 12 meaning no such field.
 */
#include "records/daemon/exchange_keys.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::ExchangeKeysStatus)

namespace zorvan::records {

std::size_t exchange_keys_status_field_id(std::string_view key) {
    return daemon_detail::field_id<ExchangeKeysStatus>(key);
}

Result<ExchangeKeysStatus, json::ReadError> exchange_keys_status_from_reader(std::string_view body) {
    return json::read_text<ExchangeKeysStatus>(body);
}

std::string write_exchange_keys_status(const ExchangeKeysStatus& v) {
    return json::write_compact(v);
}

}  // namespace zorvan::records
