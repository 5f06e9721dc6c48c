#pragma once
// The daemon's latest log lines (GET /v1/logs) and its candle cache statistics (GET /v1/cache and
// the cache DELETEs, each answering with the statistics after the request).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct LogLineView {
    std::int64_t ts_ms = 0;
    // Any text; the web interface ranks the ones it knows.
    std::string level;
    std::string target;
    std::string message;

    static constexpr std::string_view json_name = "LogLineView";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("ts_ms", &LogLineView::ts_ms), field("level", &LogLineView::level),
                      field("target", &LogLineView::target),
                      field("message", &LogLineView::message));
    }
    bool operator==(const LogLineView&) const = default;
};

struct LogsResponse {
    // Newest first, as the daemon sends them.
    std::vector<LogLineView> lines;

    static constexpr std::string_view json_name = "LogsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("lines", &LogsResponse::lines));
    }
    bool operator==(const LogsResponse&) const = default;
};

struct CacheSeries {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t rows = 0;
    std::int64_t oldest_ms = 0;
    std::int64_t newest_ms = 0;

    static constexpr std::string_view json_name = "CacheSeries";
    static constexpr auto json_fields() {
        using namespace json;
        using C = CacheSeries;
        return fields(field("symbol", &C::symbol), field("interval", &C::interval),
                      field("rows", &C::rows), field("oldest_ms", &C::oldest_ms),
                      field("newest_ms", &C::newest_ms));
    }
    bool operator==(const CacheSeries&) const = default;
};

struct CacheStats {
    std::vector<CacheSeries> series;
    std::int64_t total_rows = 0;
    std::int64_t db_bytes = 0;
    // Daemons without the sweep history send no such figure.
    std::int64_t backtest_bytes = 0;

    static constexpr std::string_view json_name = "CacheStats";
    static constexpr auto json_fields() {
        using namespace json;
        using C = CacheStats;
        return fields(field("series", &C::series), field("total_rows", &C::total_rows),
                      field("db_bytes", &C::db_bytes),
                      field("backtest_bytes", &C::backtest_bytes).or_default());
    }
    bool operator==(const CacheStats&) const = default;
};

// Whole reply bodies.
Result<LogsResponse, json::ReadError> logs_response_from_reader(std::string_view body);
Result<CacheStats, json::ReadError> cache_stats_from_reader(std::string_view body);

// One record at the reader's position, in either form.
void log_line_view_from_reader(json::TextReader& r, LogLineView& out);
void cache_series_from_reader(json::TextReader& r, CacheSeries& out);
void serialize_log_line_view(json::Writer& w, const LogLineView& v);
void serialize_cache_series(json::Writer& w, const CacheSeries& v);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::LogLineView);
ZORVAN_REPLY_CODEC(records::LogsResponse);
ZORVAN_REPLY_CODEC(records::CacheSeries);
ZORVAN_REPLY_CODEC(records::CacheStats);
}  // namespace zorvan::records::json
