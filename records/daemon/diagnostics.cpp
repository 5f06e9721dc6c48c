/*
 * Compiles the codecs for log lines and cache statistics and offers two ways in. Whole bodies go
 * through read_text and give a Result; single records go straight to their codec, using a reader
 * or writer the caller holds.
 */
#include "records/daemon/diagnostics.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::LogLineView)
ZORVAN_REPLY_CODEC_DEFINE(records::LogsResponse)
ZORVAN_REPLY_CODEC_DEFINE(records::CacheSeries)
ZORVAN_REPLY_CODEC_DEFINE(records::CacheStats)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<LogsResponse, json::ReadError> logs_response_from_reader(std::string_view body) {
    return json::read_text<LogsResponse>(body);
}
Result<CacheStats, json::ReadError> cache_stats_from_reader(std::string_view body) {
    return json::read_text<CacheStats>(body);
}

// Returns nothing, so unlike the whole-body functions it cannot report a reading failure through
// its return value.
void log_line_view_from_reader(json::TextReader& r, LogLineView& out) {
    json::Codec<LogLineView>::read(r, out);
}
void cache_series_from_reader(json::TextReader& r, CacheSeries& out) {
    json::Codec<CacheSeries>::read(r, out);
}
void serialize_log_line_view(json::Writer& w, const LogLineView& v) {
    json::Codec<LogLineView>::write(w, v);
}
void serialize_cache_series(json::Writer& w, const CacheSeries& v) {
    json::Codec<CacheSeries>::write(w, v);
}

}  // namespace zorvan::records
