/*
 * Turns the daemon's archive reply into records and back through the codecs of the two types,
 * reporting a malformed body as a ReadError in the Result.
 */
#include "records/daemon/archive.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::ArchivedCoinView)
ZORVAN_CODEC_DEFINE(zorvan::records::ArchiveResponse)

namespace zorvan::records {

std::size_t archived_coin_field_id(std::string_view key) {
    return daemon_detail::field_id<ArchivedCoinView>(key);
}

void serialize_archived_coin_view(json::Writer& w, const ArchivedCoinView& v) {
    json::Codec<ArchivedCoinView>::write(w, v);
}

Result<ArchiveResponse, json::ReadError> archive_response_from_reader(std::string_view body) {
    return json::read_text<ArchiveResponse>(body);
}

// An archive without coins still gets its "coins" key, since that field has no skip rule.
std::string write_archive_response(const ArchiveResponse& v) { return json::write_compact(v); }

}  // namespace zorvan::records
