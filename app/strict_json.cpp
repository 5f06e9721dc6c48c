/*
 * Parses JSON text more strictly than the library does by default: a byte-order mark, a repeated
 * key or too deep nesting gives no value, just as a syntax error does. A parser callback does the
 * checking while the text is read, and throws a private type to stop at once.
 */
#include "app/strict_json.h"

#include <string>
#include <vector>

namespace zorvan::app {

namespace {

using nlohmann::json;

struct Refused {};

}  // namespace

std::optional<json> parse_json_strict(std::string_view text) {
    // The parser would skip a byte-order mark silently.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    // One list of seen keys per open container, innermost last. Thus {"a":{"a":1}} passes, while
    // {"a":1,"a":2} is refused.
    std::vector<std::vector<std::string>> keys;
    // The parser keeps the last of two equal keys; the watch stops it at the first repeat.
    auto watch = [&keys](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // 127 open containers are allowed; opening the 128th is refused.
                if (keys.size() >= 127) throw Refused{};
                // Arrays get a list too, though it stays empty, so that each end event pops its
                // own level.
                keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::key: {
                if (keys.empty()) throw Refused{};
                auto& seen = keys.back();
                const auto& key = parsed.get_ref<const std::string&>();
                for (const auto& k : seen) {
                    if (k == key) throw Refused{};
                }
                seen.push_back(key);
                break;
            }
            default:
                break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), watch, true, false);
    } catch (const Refused&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace zorvan::app
