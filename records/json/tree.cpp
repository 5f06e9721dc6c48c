/*
 * Holds the out-of-line half of the tree readers: the failure they throw, a depth check for parsed
 * values, the found-value wording of type errors and the conversion of buffered content into a
 * JSON value. tree_invalid_type() puts describe()'s text in front of what was expected and hands
 * the message to tree_fail(), which leaves by exception.
 */
#include "records/json/tree.h"

#include "records/json/number_text.h"
#include "records/json/text_reader.h"

#include <vector>

namespace zorvan::records::json {

void tree_fail(std::string message) {
    ReadError e;
    e.message = std::move(message);
    throw ReadFailure(std::move(e));
}

bool nested_deeper_than(const nlohmann::json& v, std::size_t limit) {
    // A scalar opens nothing, so it passes even with limit 0; an empty array or object does not.
    if (!v.is_structured()) return false;
    struct Frame {
        const nlohmann::json* node;
        nlohmann::json::const_iterator it;
    };
    // One frame per container still open, so the stack's size is the current depth. With limit 1,
    // `[[1]]` reaches two frames and gives true, while `[1]` stays at one.
    std::vector<Frame> stack;
    stack.push_back({&v, v.cbegin()});
    while (!stack.empty()) {
        if (stack.size() > limit) return true;
        Frame& f = stack.back();
        if (f.it == f.node->cend()) {
            stack.pop_back();
            continue;
        }
        const nlohmann::json& child = *f.it;
        // Stepped on before the push: push_back may move the frames, and `f` would then dangle.
        // `child` stays valid, since it refers into the JSON value and not into the stack.
        ++f.it;
        if (child.is_structured()) stack.push_back({&child, child.cbegin()});
    }
    return false;
}

template <class Tree>
std::string describe(const typename Tree::Node& n) {
    switch (Tree::kind(n)) {
        case NodeKind::Null: return "null";
        case NodeKind::Bool: return Tree::get_bool(n) ? "boolean `true`" : "boolean `false`";
        case NodeKind::U64: return "integer `" + std::to_string(Tree::get_u64(n)) + "`";
        case NodeKind::I64: return "integer `" + std::to_string(Tree::get_i64(n)) + "`";
        case NodeKind::F64: return "floating point `" + f64_text(Tree::get_f64(n)) + "`";
        case NodeKind::String: return "string " + debug_quote(Tree::get_string(n));
        case NodeKind::Array: return "sequence";
        case NodeKind::Object: return "map";
    }
    return "null";
}

// The header only declares describe(), so a further tree type needs its own instantiation here or
// its callers will not link.
template std::string describe<ValueTree>(const nlohmann::json&);
template std::string describe<ContentTree>(const Content&);

nlohmann::json ContentTree::to_json(const Content& n) {
    switch (n.kind()) {
        case Content::Null: return nullptr;
        case Content::Bool: return std::get<bool>(n.v);
        case Content::U64: return std::get<std::uint64_t>(n.v);
        case Content::I64: return std::get<std::int64_t>(n.v);
        case Content::F64: return std::get<double>(n.v);
        case Content::String: return std::get<std::string>(n.v);
        case Content::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const auto& e : std::get<ContentArray>(n.v)) a.push_back(to_json(e));
            return a;
        }
        case Content::Object: {
            nlohmann::json o = nlohmann::json::object();
            // A repeated key overwrites the earlier entry: a=1 followed by a=2 gives {"a":2}.
            for (const auto& [k, v] : std::get<ContentEntries>(n.v)) o[k] = to_json(v);
            return o;
        }
    }
    return nullptr;
}

}  // namespace zorvan::records::json
