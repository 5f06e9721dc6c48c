#pragma once
// Reading a secret: a JSON string like any text, but a failure names only the kind of value it
// met ("invalid type: integer, expected a string"), never the value, so that a key typed into
// the wrong field cannot come back in an error reply or a log line.
//
//   struct Args { records::SecretText api_secret; ... };               // the field's own type
//   field("access_token", &TokenPair::access_token).with<records::SecretStringCodec>()  // a std::string
#include <string>
#include <string_view>

#include "records/json/codec.h"
#include "records/requests/secret.h"

namespace zorvan::records {

namespace detail {
// "invalid type: {found}, expected {what}" with the value that {found} quotes cut off; any other
// message (a syntax error carries no value) is left as it is.
std::string without_found_value(std::string message);
std::string_view value_kind(json::NodeKind kind);
}  // namespace detail

struct SecretStringCodec {
    static void read(json::TextReader& r, std::string& out) {
        if (r.peek() == '"') {
            out.assign(r.read_string());
            return;
        }
        if (r.peek() < 0) r.fail_eof_value();
        try {
            r.invalid_type("a string");
        } catch (json::ReadFailure& failure) {
            failure.error().message = detail::without_found_value(std::move(failure.error().message));
            throw;
        }
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::string& out) {
        if (Tree::kind(n) != json::NodeKind::String) {
            json::tree_fail("invalid type: " + std::string(detail::value_kind(Tree::kind(n))) + ", expected a string");
        }
        out.assign(Tree::get_string(n));
    }
    static void write(json::Writer& w, const std::string& v) { w.string(v); }
};

}  // namespace zorvan::records

namespace zorvan::records::json {

template <>
struct Codec<SecretText> {
    static void read(TextReader& r, SecretText& out) {
        std::string s;
        SecretStringCodec::read(r, s);
        out = SecretText(std::move(s));
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, SecretText& out) {
        std::string s;
        SecretStringCodec::template read_tree<Tree>(n, s);
        out = SecretText(std::move(s));
    }
    static void write(Writer& w, const SecretText& v) { w.string(v.expose()); }
};

}  // namespace zorvan::records::json
