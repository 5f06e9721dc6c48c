#pragma once
// What a record's header needs to name the record's codec without the framework: the codec is
// declared here and defined, with the record's field table, in the record's own .cpp
// (ZORVAN_CODEC_DEFINE, from records/json/codec_define.h). Includers of the header compile no field
// table and no reading path.
//
//   header:   struct Foo { ...members...; static constexpr std::string_view json_name = "Foo";
//                          static constexpr auto json_fields(); };
//             ZORVAN_CODEC_DECLARE(zorvan::records::Foo)
//   Foo.cpp:  constexpr auto Foo::json_fields() { return json::fields(...); }
//             ZORVAN_CODEC_DEFINE(zorvan::records::Foo)
//
// Both macros are used at global scope.

namespace zorvan::records::json {
template <class T>
struct Codec;
class TextReader;
class Writer;
}  // namespace zorvan::records::json

#define ZORVAN_CODEC_DECLARE(T)                                      \
    namespace zorvan::records::json {                                \
    template <>                                                      \
    struct Codec<T> {                                                \
        static void read(TextReader& r, T& out);                     \
        /* a parsed value or buffered content */                     \
        template <class Tree>                                        \
        static void read_tree(const typename Tree::Node& n, T& out); \
        static void write(Writer& w, const T& v);                    \
        static void write_members(Writer& w, const T& v);            \
    };                                                               \
    }
