#pragma once
// Buffered content: a JSON value held in memory as it stood in the text, objects as their list
// of entries in document order with repeated keys kept. Tagged unions collect it while they look
// for their tag, then read the variant from it.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json/text_reader.h"

namespace zorvan::records::json {

struct Content;
struct ContentEntry;
using ContentArray = std::vector<Content>;
using ContentEntries = std::vector<ContentEntry>;

struct Content {
    enum Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                 ContentArray, ContentEntries>
        v;

    Kind kind() const { return static_cast<Kind>(v.index()); }
};

// One member of an object: its key and its value.
struct ContentEntry {
    std::string first;
    Content second;
    ContentEntry(std::string key, Content value) : first(std::move(key)), second(std::move(value)) {}
};

// Reads any JSON value at the reader into content; arrays and objects spend nesting budget.
Content read_content(TextReader& r);
// The same value from a parsed JSON value (objects in their key order).
Content content_from_value(const nlohmann::json& v);
// Reads any JSON value at the reader into a parsed JSON value (a repeated key keeps its last value).
nlohmann::json read_json_value(TextReader& r);
// The same, into a value already held (a text read over a text keeps its room).
void read_json_value_over(TextReader& r, nlohmann::json& out);

}  // namespace zorvan::records::json
