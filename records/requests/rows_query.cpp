#include "records/requests/rows_query.h"

#include <cmath>

#include "records/json/codec_define.h"
#include "records/json/number_text.h"

namespace zorvan::records {

constexpr auto RowsRange::json_fields() {
    using namespace json;
    return fields(json::field("field", &RowsRange::field), json::field("min", &RowsRange::min).or_default(),
                  json::field("max", &RowsRange::max).or_default());
}

constexpr auto RowsQuery::json_fields() {
    using namespace json;
    using R = RowsQuery;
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

std::string percent_encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

void append_int(std::string& s, std::int64_t v) {
    char buf[json::kNumberTextMax];
    s.append(buf, json::format_i64(v, buf));
}

void append_bound(std::string& s, const std::optional<double>& b) {
    if (!b || !std::isfinite(*b)) return;
    // The float text of the JSON writer: the daemon reads it back to the same double.
    char buf[json::kNumberTextMax];
    s += percent_encode(std::string_view(buf, json::format_f64(*b, buf)));
}

}  // namespace

std::string rows_query_target(std::int64_t job_id, const RowsQuery& q, RowsPage page) {
    std::string t = "/v1/jobs/";
    append_int(t, job_id);
    t += page == RowsPage::Zorvan ? "/rows?sort=" : "/kestravel-rows?sort=";
    t += percent_encode(q.sort);
    t += q.desc ? "&desc=true" : "&desc=false";
    t += "&offset=";
    append_int(t, q.offset);
    t += "&limit=";
    append_int(t, q.limit);
    t += q.only_profitable ? "&only_profitable=true" : "&only_profitable=false";
    if (page == RowsPage::Zorvan) t += q.only_passed ? "&only_passed=true" : "&only_passed=false";
    t += "&min_trades=";
    append_int(t, q.min_trades);
    if (page == RowsPage::Zorvan && !q.ranges.empty()) {
        t += "&f=";
        bool first = true;
        for (const auto& r : q.ranges) {
            if (!first) t += ',';
            first = false;
            t += percent_encode(r.field);
            t += ':';
            append_bound(t, r.min);
            t += ':';
            append_bound(t, r.max);
        }
    }
    return t;
}

}  // namespace zorvan::records
