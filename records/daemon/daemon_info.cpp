#include "records/daemon/daemon_info.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::InfoResponse)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<InfoResponse, json::ReadError> read_info_response(std::string_view body) {
    return json::read_text<InfoResponse>(body);
}

std::size_t info_response_field_id(std::string_view key) {
    using T = json::RecordTable<InfoResponse>;
    std::size_t hint = 0;
    int i = T::match(key, hint);
    return i < 0 ? T::N : static_cast<std::size_t>(i);
}

}  // namespace zorvan::records
