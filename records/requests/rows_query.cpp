/*
 * Reads a rows query from a parsed JSON value, taking each nested range through a field list of
 * its own.
 */
#include "records/requests/rows_query.h"

#include "records/json/codec_define.h"

namespace zorvan::records {

constexpr auto RowsRange::json_fields() {
    using namespace json;
    // json:: is spelled out because RowsRange has a member called field, which hides the function
    // of that name inside this class.
    return fields(json::field("field", &RowsRange::field), json::field("min", &RowsRange::min).or_default(),
                  json::field("max", &RowsRange::max).or_default());
}

constexpr auto RowsQuery::json_fields() {
    using namespace json;
    using R = RowsQuery;
    // Only ranges may be missing, which leaves the list empty and filters nothing by range.
    return fields(field("sort", &R::sort), field("desc", &R::desc), field("offset", &R::offset),
                  field("limit", &R::limit), field("only_profitable", &R::only_profitable),
                  field("only_passed", &R::only_passed), field("min_trades", &R::min_trades),
                  field("ranges", &R::ranges).or_default());
}

}  // namespace zorvan::records

ZORVAN_CODEC_DEFINE(zorvan::records::RowsRange)
ZORVAN_CODEC_DEFINE(zorvan::records::RowsQuery)

namespace zorvan::records {

Result<RowsQuery, json::ReadError> rows_query_from_value(const nlohmann::json& v) {
    return json::read_value<RowsQuery>(v);
}

}  // namespace zorvan::records
