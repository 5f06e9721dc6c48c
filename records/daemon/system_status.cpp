/*
 * Converts system information and connection links through their field-table codecs, with a
 * hand-written codec for the load average. That one is an optional list of fixed length, where
 * null stands for no value.
 */
#include "records/daemon/system_status.h"

#include <string>

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::ConnectionLink)
ZORVAN_REPLY_CODEC_DEFINE(records::SystemInfo)
}  // namespace zorvan::records::json

namespace zorvan::records {

namespace {
constexpr std::string_view kLoadAvgExpecting = "an array of length 3";
}

void LoadAvgCodec::read(json::TextReader& r, std::optional<LoadAvg>& out) {
    int c = r.peek();
    // One letter selects the null branch; the remaining three are then checked, so "nope" still
    // fails.
    if (c == 'n') {
        r.bump();
        r.expect_ident("ull");
        out.reset();
        return;
    }
    if (c != '[') {
        if (c < 0) r.fail_eof_value();
        r.invalid_type(kLoadAvgExpecting);
    }
    LoadAvg& v = out.emplace();
    r.begin_array();
    bool first = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Reached when the list is too short: [0.5, 0.4] ends at i = 2 and is reported as "invalid
        // length 2, expected an array of length 3".
        if (!r.next_element(first)) {
            r.close_array();
            r.fail_here("invalid length " + std::to_string(i) + ", expected " +
                        std::string(kLoadAvgExpecting));
        }
        json::Codec<double>::read(r, v[i]);
    }
    // The loop stops asking once the last slot is filled, so the list's end, or a surplus element,
    // is left to this call.
    r.end_fixed_array();
}

void LoadAvgCodec::write(json::Writer& w, const std::optional<LoadAvg>& v) {
    // An absent value is written as null, which the reader above turns back into an empty
    // optional.
    if (!v) {
        w.null();
        return;
    }
    w.begin_array();
    for (double x : *v) {
        w.element();
        w.f64(x);
    }
    w.end_array();
}

Result<SystemInfo, json::ReadError> read_system_info(std::string_view body) {
    return json::read_text<SystemInfo>(body);
}

void serialize_system_info(json::Writer& w, const SystemInfo& v) {
    json::Codec<SystemInfo>::write(w, v);
}
void serialize_connection_link(json::Writer& w, const ConnectionLink& v) {
    json::Codec<ConnectionLink>::write(w, v);
}

std::size_t system_info_field_id(std::string_view key) {
    return json::reply_field_id<SystemInfo>(key);
}

}  // namespace zorvan::records
