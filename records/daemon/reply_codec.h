#pragma once
// Reply records are read from reply text and written back. Declaring their codecs here and
// defining the text reader and the writer in the record's own .cpp keeps the field-table
// templates out of every file that only names the record (the daemon client, the commands);
// the reader from a parsed value or buffered content is instantiated only where it is used.
#include <cstddef>
#include <string_view>
#include <vector>

#include "records/json/json.h"

// In a header, inside namespace zorvan::records::json, after the record's definition.
#define ZORVAN_REPLY_CODEC(T)                                         \
    template <>                                                       \
    struct Codec<T> {                                                 \
        static void read(TextReader& r, T& out);                      \
        static void write(Writer& w, const T& v);                     \
        /* written as the field table says (see written_bound.h) */   \
        static constexpr bool record_form = true;                     \
        /* buffered content, e.g. inside a tagged event */            \
        template <class Tree>                                         \
        static void read_tree(const typename Tree::Node& n, T& out) { \
            RecordTable<T>::template read_tree<Tree>(n, out);         \
        }                                                             \
    }

// In the record's .cpp, inside namespace zorvan::records::json.
#define ZORVAN_REPLY_CODEC_DEFINE(T)                                             \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); } \
    void Codec<T>::write(Writer& w, const T& v) {                                \
        w.begin_object();                                                        \
        RecordTable<T>::write_members(w, v);                                     \
        w.end_object();                                                          \
    }

namespace zorvan::records::json {

// A record's key matcher: the field's number in declared order, or the field count for any other
// key. Exact, case-sensitive, no second names.
template <class T>
std::size_t reply_field_id(std::string_view key) {
    std::size_t hint = 0;
    int i = RecordTable<T>::match(key, hint);
    return i < 0 ? RecordTable<T>::N : static_cast<std::size_t>(i);
}

// The rows of a result page: read like any list (the element reader and the list rules are the
// framework's), with room for a usual page made at the first row, since rows are large and a
// page of them would otherwise be copied over and over while the list grows.
template <class Row, std::size_t kUsualPage>
struct PageRowsCodec {
    static void read(TextReader& r, std::vector<Row>& out) {
        out.clear();
        int c = r.peek();
        if (c != '[') {
            Codec<std::vector<Row>>::read(r, out);  // its failures: not a list
            return;
        }
        r.begin_array();
        bool first = true;
        while (r.next_element(first)) {
            if (out.empty()) out.reserve(kUsualPage);
            Codec<Row>::read(r, out.emplace_back());
        }
        r.close_array();
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::vector<Row>& out) {
        Codec<std::vector<Row>>::template read_tree<Tree>(n, out);
    }
    static void write(Writer& w, const std::vector<Row>& v) {
        Codec<std::vector<Row>>::write(w, v);
    }
};

}  // namespace zorvan::records::json
