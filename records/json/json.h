#pragma once
// Entry points of the JSON layer: read a whole JSON text, a parsed value or buffered content into
// a typed value, and write typed values as compact or indented JSON text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/json/codec.h"
#include "records/json/content.h"
#include "records/json/enum.h"
#include "records/json/output_buffer.h"
#include "records/json/read_error.h"
#include "records/json/record.h"
#include "records/json/result.h"
#include "records/json/tagged_union.h"
#include "records/json/writer.h"
#include "records/json/written_bound.h"

namespace zorvan::records::json {

// A whole JSON text (a reply body, the settings file): white space around the value, nothing
// else after it. Failures carry their line and column.
template <class T, class C = Codec<T>>
Result<T, ReadError> read_text(std::string_view text) {
    try {
        TextReader r(text);
        T out{};
        C::read(r, out);
        r.finish();
        return out;
    } catch (ReadFailure& f) {
        return Err{std::move(f.error())};
    }
}

// A parsed JSON value (command arguments). Failures have no position.
template <class T, class C = Codec<T>>
Result<T, ReadError> read_value(const nlohmann::json& value) {
    try {
        // The same bound as for text: at most 127 arrays and objects open at once.
        if (nested_deeper_than(value, 127)) tree_fail("recursion limit exceeded");
        T out{};
        C::template read_tree<ValueTree>(value, out);
        return out;
    } catch (ReadFailure& f) {
        return Err{std::move(f.error())};
    }
}

// Buffered content. Failures have no position.
template <class T, class C = Codec<T>>
Result<T, ReadError> read_content(const Content& content) {
    try {
        T out{};
        C::template read_tree<ContentTree>(content, out);
        return out;
    } catch (ReadFailure& f) {
        return Err{std::move(f.error())};
    }
}

template <class T, class C = Codec<T>>
void write(Writer& w, const T& v) {
    C::write(w, v);
}

// Room for the compact text of v taken at once where its length has a bound; a large text's room
// is mapped on its own, in huge pages where offered.
template <class T, class C = Codec<T>>
void reserve_compact(Writer& w, const T& v) {
    const std::size_t bound = written_bound<T, C>(v);
    if (bound != kUnknownBound) reserve_output(w.buffer(), bound);
}

// Compact JSON text: no white space, members in declared order.
template <class T, class C = Codec<T>>
std::string write_compact(const T& v) {
    Writer w;
    reserve_compact<T, C>(w, v);
    C::write(w, v);
    return w.take();
}

// Indented JSON text (two spaces a level, "key": value), as the settings file is kept.
template <class T, class C = Codec<T>>
std::string write_indented(const T& v) {
    Writer w(Writer::Layout::Indented);
    C::write(w, v);
    return w.take();
}

// One command argument, read from the invocation's argument object by its key. A missing key
// fails unless T is a std::optional (a missing key or null give none). The failure is the plain
// rejection text "invalid args `{key}` for command `{command}`: {text}".
template <class T, class C = Codec<T>>
Result<T, std::string> read_arg(const nlohmann::json& args, std::string_view key,
                                std::string_view command) {
    auto reject = [&](std::string_view text) {
        std::string m = "invalid args `";
        m += key;
        m += "` for command `";
        m += command;
        m += "`: ";
        m += text;
        return m;
    };
    const nlohmann::json* v = nullptr;
    if (args.is_object()) {
        auto it = args.find(std::string(key));
        if (it != args.end()) v = &*it;
    }
    if (!v) {
        if constexpr (is_optional_v<T>) {
            return T{};
        } else {
            std::string t = "command ";
            t += command;
            t += " missing required key ";
            t += key;
            return Err{reject(t)};
        }
    }
    auto r = read_value<T, C>(*v);
    if (!r) return Err{reject(r.error().message)};
    return std::move(r).value();
}

}  // namespace zorvan::records::json
