#pragma once
// Shared by the daemon status records: a record codec whose readers and writer are declared here
// and compiled once in the record's own .cpp file, so that a header that names a large record
// (the coin list, 39 fields a coin) does not make every includer compile its field table.
//
//   header, after the record:      ZORVAN_RECORD_CODEC_DECL(zorvan::records::CoinStatusView)
//   one .cpp of the record:        ZORVAN_RECORD_CODEC_DEF(zorvan::records::CoinStatusView)
//
// Both must be used at global scope. The reading from parsed values and from buffered content is
// compiled for the two trees the JSON layer has.
#include <cstddef>
#include <string_view>

#include "records/json/json.h"

#define ZORVAN_RECORD_CODEC_DECL(T)                                                  \
    namespace zorvan::records::json {                                                \
    template <>                                                                      \
    struct Codec<T> {                                                                \
        static void read(TextReader& r, T& out);                                     \
        template <class Tree>                                                        \
        static void read_tree(const typename Tree::Node& n, T& out);                 \
        static void write(Writer& w, const T& v);                                    \
    };                                                                               \
    extern template void Codec<T>::read_tree<ValueTree>(const ValueTree::Node&, T&); \
    extern template void Codec<T>::read_tree<ContentTree>(const ContentTree::Node&, T&); \
    }

#define ZORVAN_RECORD_CODEC_DEF(T)                                                      \
    namespace zorvan::records::json {                                                   \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }        \
    template <class Tree>                                                               \
    void Codec<T>::read_tree(const typename Tree::Node& n, T& out) {                    \
        RecordTable<T>::template read_tree<Tree>(n, out);                               \
    }                                                                                   \
    template void Codec<T>::read_tree<ValueTree>(const ValueTree::Node&, T&);           \
    template void Codec<T>::read_tree<ContentTree>(const ContentTree::Node&, T&);       \
    void Codec<T>::write(Writer& w, const T& v) {                                       \
        w.begin_object();                                                               \
        RecordTable<T>::write_members(w, v);                                            \
        w.end_object();                                                                 \
    }                                                                                   \
    }

namespace zorvan::records::daemon_detail {

// The number of the field a key names in T's table, or the field count for any other key.
template <class T>
std::size_t field_id(std::string_view key) {
    std::size_t hint = 0;
    int i = json::RecordTable<T>::match(key, hint);
    return i < 0 ? json::RecordTable<T>::N : static_cast<std::size_t>(i);
}

}  // namespace zorvan::records::daemon_detail
