/*
 * Compiles the info reply's codec and reads a whole body through it; the protocol number is read
 * but not compared here.
 */
#include "records/daemon/daemon_info.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::InfoResponse)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<InfoResponse, json::ReadError> read_info_response(std::string_view body) {
    return json::read_text<InfoResponse>(body);
}

std::size_t info_response_field_id(std::string_view key) {
    return json::reply_field_id<InfoResponse>(key);
}

}  // namespace zorvan::records
