/*
 * Lets a test run one JSON text through a chosen reader and compare the outcomes alike. read_via
 * prepares the input that the Source calls for, invokes the matching reader, and folds its result
 * into an Outcome, whose value is meaningful when ok is set and whose message is filled on
 * failure.
 */
#pragma once
// Reading a JSON text through each of the three sources of the JSON layer.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/json/json.h"

namespace zorvan::records::strategy_test {

enum class Source { text, value, content };

inline const char* source_name(Source s) {
    return s == Source::text ? "text" : s == Source::value ? "value" : "content";
}

inline json::Content content_of(std::string_view text) {
    json::TextReader r(text);
    return json::read_content(r);
}

// The record, or the failure's message (without a position).
template <class T>
struct Outcome {
    bool ok = false;
    T value{};
    std::string message;
};

template <class T, class Text, class Value, class Content>
Outcome<T> read_via(Source s, std::string_view text, Text&& from_text, Value&& from_value,
                    Content&& from_content) {
    auto take = [](auto r) {
        Outcome<T> o;
        if (r) {
            o.ok = true;
            o.value = std::move(r).value();
        } else {
            o.message = r.error().message;
        }
        return o;
    };
    switch (s) {
        case Source::text: return take(from_text(text));
        // Parsing happens before the reader is called, so malformed text throws here and does not
        // become a failed Outcome.
        case Source::value: return take(from_value(nlohmann::json::parse(text)));
        default: return take(from_content(content_of(text)));
    }
}

inline constexpr Source kAllSources[] = {Source::text, Source::value, Source::content};

}  // namespace zorvan::records::strategy_test
