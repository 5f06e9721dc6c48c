/*
 * Turns JSON into in-memory values by recursive descent, either into Content or into the library's
 * own value type. Both text readers peek at one byte to choose the kind, then call themselves for
 * each element or member, with the reader carrying the position between calls. A third path
 * converts an already parsed value to Content without any text. Content keeps every member of an
 * object as read, while the library value holds one per key.
 */
#include "records/json/content.h"

namespace zorvan::records::json {

Content read_content(TextReader& r) {
    Content out;
    int c = r.peek();
    switch (c) {
        // The peeked byte is still unread, so it is consumed first and only the rest of the word
        // is checked. Null stores nothing, as a fresh Content already holds monostate.
        case 'n': r.bump(); r.expect_ident("ull"); break;
        case 't': r.bump(); r.expect_ident("rue"); out.v = true; break;
        case 'f': r.bump(); r.expect_ident("alse"); out.v = false; break;
        case '"': out.v = std::string(r.read_string()); break;
        case '[': {
            r.begin_array();
            ContentArray items;
            // Room for a typical short list at once instead of growing it one doubling at a time.
            items.reserve(4);
            bool first = true;
            while (r.next_element(first)) items.push_back(read_content(r));
            r.close_array();
            out.v = std::move(items);
            break;
        }
        case '{': {
            r.begin_object();
            ContentEntries entries;
            // Tagged unions buffer small objects of a handful of members: one allocation for them.
            entries.reserve(8);
            bool first = true;
            std::string_view key;
            while (r.next_key(first, key)) {
                // The key is only a view, so it is copied before the reader moves on to the colon
                // and the value.
                std::string k(key);
                r.colon();
                entries.emplace_back(std::move(k), read_content(r));
            }
            r.close_object();
            out.v = std::move(entries);
            break;
        }
        default:
            // Only a minus sign or a digit starts a number, so +1 and .5 end in the failure below.
            if (c == '-' || (c >= '0' && c <= '9')) {
                Number n = r.read_number();
                if (n.kind == Number::U64) out.v = n.u;
                else if (n.kind == Number::I64) out.v = n.i;
                else out.v = n.f;
                break;
            }
            if (c < 0) r.fail_eof_value();
            r.fail_peek("expected value");
    }
    return out;
}

Content content_from_value(const nlohmann::json& v) {
    Content out;
    switch (v.type()) {
        case nlohmann::json::value_t::boolean: out.v = v.get<bool>(); break;
        case nlohmann::json::value_t::number_unsigned: out.v = v.get<std::uint64_t>(); break;
        case nlohmann::json::value_t::number_integer: {
            std::int64_t i = v.get<std::int64_t>();
            // A non-negative integer is stored as U64 even if the library holds it as signed: 5
            // has one kind either way, and only values such as -5 become I64.
            if (i >= 0) out.v = static_cast<std::uint64_t>(i);
            else out.v = i;
            break;
        }
        case nlohmann::json::value_t::number_float: out.v = v.get<double>(); break;
        case nlohmann::json::value_t::string: out.v = v.get_ref<const std::string&>(); break;
        case nlohmann::json::value_t::array: {
            ContentArray items;
            items.reserve(v.size());
            for (const auto& e : v) items.push_back(content_from_value(e));
            out.v = std::move(items);
            break;
        }
        case nlohmann::json::value_t::object: {
            ContentEntries entries;
            entries.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it)
                entries.emplace_back(it.key(), content_from_value(it.value()));
            out.v = std::move(entries);
            break;
        }
        // Null lands here and stays monostate, as do the library's binary and discarded kinds.
        default: break;
    }
    return out;
}

void read_json_value_over(TextReader& r, nlohmann::json& out) {
    // A text read over a text keeps its room.
    if (out.is_string() && r.peek() == '"') {
        out.get_ref<std::string&>().assign(r.read_string());
        return;
    }
    // The new value is complete before the assignment, so a read that throws leaves the old one in
    // place.
    out = read_json_value(r);
}

nlohmann::json read_json_value(TextReader& r) {
    int c = r.peek();
    switch (c) {
        case 'n': r.bump(); r.expect_ident("ull"); return nullptr;
        case 't': r.bump(); r.expect_ident("rue"); return true;
        case 'f': r.bump(); r.expect_ident("alse"); return false;
        case '"': return std::string(r.read_string());
        case '[': {
            r.begin_array();
            nlohmann::json arr = nlohmann::json::array();
            bool first = true;
            while (r.next_element(first)) arr.push_back(read_json_value(r));
            r.close_array();
            return arr;
        }
        case '{': {
            r.begin_object();
            nlohmann::json obj = nlohmann::json::object();
            bool first = true;
            std::string_view key;
            while (r.next_key(first, key)) {
                std::string k(key);
                r.colon();
                // The right side of an assignment is evaluated first, so the member's value is
                // read before its slot is made. With a given as 1 and then 2, the second pass
                // finds the same slot and overwrites it.
                obj[std::move(k)] = read_json_value(r);
            }
            r.close_object();
            return obj;
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                Number n = r.read_number();
                if (n.kind == Number::U64) return n.u;
                if (n.kind == Number::I64) return n.i;
                return n.f;
            }
            // Neither failure call may return, since no value follows them. A negative peek means
            // the text has ended.
            if (c < 0) r.fail_eof_value();
            r.fail_peek("expected value");
    }
}

}  // namespace zorvan::records::json
