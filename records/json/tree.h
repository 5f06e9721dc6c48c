#pragma once
// The two in-memory sources of the readers, behind one small interface so that every codec reads
// both the same way: a parsed JSON value (command arguments from the web interface; objects give
// their keys in ascending byte order, each key once) and buffered content (objects in document
// order, repeated keys kept). Failures read from them carry no position.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/json/content.h"
#include "records/json/read_error.h"

namespace zorvan::records::json {

enum class NodeKind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

// Throws a positionless reading failure.
[[noreturn]] void tree_fail(std::string message);

// Whether more than `limit` arrays and objects are open at once somewhere in the value (walked
// without recursion). The readers of parsed values recurse per level, so a value that did not
// come through the text reader's nesting budget is checked before it is read.
bool nested_deeper_than(const nlohmann::json& v, std::size_t limit);

struct ValueTree {
    using Node = nlohmann::json;
    static constexpr bool buffered = false;

    static NodeKind kind(const Node& n) {
        using t = nlohmann::json::value_t;
        switch (n.type()) {
            case t::boolean: return NodeKind::Bool;
            case t::number_unsigned: return NodeKind::U64;
            case t::number_integer:
                return n.get<std::int64_t>() >= 0 ? NodeKind::U64 : NodeKind::I64;
            case t::number_float: return NodeKind::F64;
            case t::string: return NodeKind::String;
            case t::array: return NodeKind::Array;
            case t::object: return NodeKind::Object;
            default: return NodeKind::Null;
        }
    }
    static bool get_bool(const Node& n) { return n.get<bool>(); }
    static std::uint64_t get_u64(const Node& n) {
        return n.is_number_unsigned() ? n.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(n.get<std::int64_t>());
    }
    static std::int64_t get_i64(const Node& n) { return n.get<std::int64_t>(); }
    static double get_f64(const Node& n) { return n.get<double>(); }
    static std::string_view get_string(const Node& n) {
        return n.get_ref<const std::string&>();
    }
    static std::size_t size(const Node& n) { return n.size(); }
    static const Node& element(const Node& n, std::size_t i) { return n[i]; }
    template <class F>
    static void for_each_element(const Node& n, F&& f) {
        for (const auto& e : n) f(e);
    }
    template <class F>
    static void for_each_entry(const Node& n, F&& f) {
        for (auto it = n.begin(); it != n.end(); ++it)
            f(std::string_view(it.key()), it.value());
    }
    static std::string trailing_elements(std::size_t len, std::size_t /*count*/) {
        return "invalid length " + std::to_string(len) + ", expected fewer elements in array";
    }
    static nlohmann::json to_json(const Node& n) { return n; }
};

struct ContentTree {
    using Node = Content;
    static constexpr bool buffered = true;

    static NodeKind kind(const Node& n) { return static_cast<NodeKind>(n.v.index()); }
    static bool get_bool(const Node& n) { return std::get<bool>(n.v); }
    static std::uint64_t get_u64(const Node& n) { return std::get<std::uint64_t>(n.v); }
    static std::int64_t get_i64(const Node& n) { return std::get<std::int64_t>(n.v); }
    static double get_f64(const Node& n) { return std::get<double>(n.v); }
    static std::string_view get_string(const Node& n) { return std::get<std::string>(n.v); }
    static std::size_t size(const Node& n) {
        if (auto* a = std::get_if<ContentArray>(&n.v)) return a->size();
        if (auto* o = std::get_if<ContentEntries>(&n.v)) return o->size();
        return 0;
    }
    static const Node& element(const Node& n, std::size_t i) {
        return std::get<ContentArray>(n.v)[i];
    }
    template <class F>
    static void for_each_element(const Node& n, F&& f) {
        for (const auto& e : std::get<ContentArray>(n.v)) f(e);
    }
    template <class F>
    static void for_each_entry(const Node& n, F&& f) {
        for (const auto& [k, v] : std::get<ContentEntries>(n.v)) f(std::string_view(k), v);
    }
    static std::string trailing_elements(std::size_t len, std::size_t count) {
        return "invalid length " + std::to_string(len) + ", expected " + std::to_string(count) +
               (count == 1 ? " element in sequence" : " elements in sequence");
    }
    static nlohmann::json to_json(const Node& n);
};

// "null", "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"", "sequence",
// "map": the found-value text of type errors.
template <class Tree>
std::string describe(const typename Tree::Node& n);

template <class Tree>
[[noreturn]] void tree_invalid_type(const typename Tree::Node& n, std::string_view expecting) {
    std::string msg = "invalid type: ";
    msg += describe<Tree>(n);
    msg += ", expected ";
    msg += expecting;
    tree_fail(std::move(msg));
}

}  // namespace zorvan::records::json
