#pragma once
// One page of a finished sweep's result rows: sorting, paging and range filters, which the
// daemon applies. Read from the `query` argument; the daemon client writes the request target.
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
    std::vector<RowsRange> ranges{};

    static constexpr std::string_view json_name = "RowsQuery";
    static constexpr auto json_fields();
    bool operator==(const RowsQuery&) const = default;
};

Result<RowsQuery, json::ReadError> rows_query_from_value(const nlohmann::json& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::RowsRange)
ZORVAN_CODEC_DECLARE(zorvan::records::RowsQuery)
