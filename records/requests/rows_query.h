#pragma once
// One page of a finished sweep's result rows: sorting, paging and range filters, which the
// daemon applies. Read from the `query` argument; turned into the request target here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/json/codec_decl.h"
#include "records/json/read_error.h"
#include "records/json/result.h"

namespace zorvan::records {

struct RowsRange {
    std::string field;          // the row field filtered
    std::optional<double> min;  // no lower bound when absent
    std::optional<double> max;

    static constexpr std::string_view json_name = "RowsRange";
    static constexpr auto json_fields();
    bool operator==(const RowsRange&) const = default;
};

struct RowsQuery {
    std::string sort;
    bool desc = false;
    std::int64_t offset = 0;
    std::int64_t limit = 0;
    bool only_profitable = false;
    bool only_passed = false;
    std::int64_t min_trades = 0;
    std::vector<RowsRange> ranges;

    static constexpr std::string_view json_name = "RowsQuery";
    static constexpr auto json_fields();
    bool operator==(const RowsQuery&) const = default;
};

Result<RowsQuery, json::ReadError> rows_query_from_value(const nlohmann::json& v);

// Which of the two row pages.
enum class RowsPage : std::uint8_t {
    Zorvan,     // GET /v1/jobs/{id}/rows, every field of the query
    Kestravel,  // GET /v1/jobs/{id}/kestravel-rows, without only_passed and the ranges
};

// The request target: path and query. Every text value (the sort key, each range's field) is
// percent-encoded byte for byte, letters, digits, "-", "." and "_" kept, so no value can add a
// query key, start a fragment or break the request line. A bound that is absent or not finite
// is written as nothing.
std::string rows_query_target(std::int64_t job_id, const RowsQuery& q, RowsPage page);

// A's to z's, digits, '-', '.' and '_' stay; every other byte becomes '%' and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::RowsRange)
ZORVAN_CODEC_DECLARE(zorvan::records::RowsQuery)
