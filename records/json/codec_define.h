#pragma once
// The other half of records/json/codec_decl.h: include it in the record's .cpp after the
// record's field table.
#include "records/json/json.h"

#define ZORVAN_CODEC_DEFINE(T)                                                              \
    namespace zorvan::records::json {                                                       \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }            \
    template <class Tree>                                                                   \
    void Codec<T>::read_tree(const typename Tree::Node& n, T& out) {                        \
        RecordTable<T>::template read_tree<Tree>(n, out);                                   \
    }                                                                                       \
    template void Codec<T>::read_tree<ValueTree>(const ValueTree::Node&, T&);               \
    template void Codec<T>::read_tree<ContentTree>(const ContentTree::Node&, T&);           \
    void Codec<T>::write(Writer& w, const T& v) {                                           \
        w.begin_object();                                                                   \
        RecordTable<T>::write_members(w, v);                                                \
        w.end_object();                                                                     \
    }                                                                                       \
    void Codec<T>::write_members(Writer& w, const T& v) { RecordTable<T>::write_members(w, v); } \
    }
