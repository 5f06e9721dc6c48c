/*
 * Expands, for one type, into the bodies of the Codec members that its header only declared. Each
 * body passes the call to a table template, RecordTable for records and UnionTable for tagged
 * unions, so the reading and writing paths are compiled in the .cpp that uses the macro. Both
 * write forms emit the same members: write puts an object's braces around them, while
 * write_members adds none, so its caller must have an object open already. The field table has to
 * stand above the macro because json_fields returns auto, and such a function cannot be used until
 * its body has been seen.
 */
#pragma once
// The other half of records/json/codec_decl.h: include it in the record's .cpp after the
// record's field table.
#include "records/json/json.h"

// The two explicit instantiations let other .cpp files link: they see read_tree only as a
// declaration, so a tree type besides ValueTree and ContentTree would need its own line here and
// in the union macro. Tree appears only inside Tree::Node, where it cannot be deduced, so callers
// spell it out, as in read_tree<ContentTree>(n, out). The functions are not inline, so a type's
// macro may be used in just one .cpp. T is pasted inside zorvan::records::json, hence the fully
// qualified name. Keep // comments out of the body: its lines are joined, and the rest would be
// swallowed.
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

// The same for an internally tagged union declared with ZORVAN_CODEC_DECLARE.
#define ZORVAN_UNION_CODEC_DEFINE(U)                                                        \
    namespace zorvan::records::json {                                                       \
    void Codec<U>::read(TextReader& r, U& out) { UnionTable<U>::read(r, out); }             \
    template <class Tree>                                                                   \
    void Codec<U>::read_tree(const typename Tree::Node& n, U& out) {                        \
        UnionTable<U>::template read_tree<Tree>(n, out);                                    \
    }                                                                                       \
    template void Codec<U>::read_tree<ValueTree>(const ValueTree::Node&, U&);               \
    template void Codec<U>::read_tree<ContentTree>(const ContentTree::Node&, U&);           \
    void Codec<U>::write(Writer& w, const U& u) {                                           \
        w.begin_object();                                                                   \
        UnionTable<U>::write_members(w, u);                                                 \
        w.end_object();                                                                     \
    }                                                                                       \
    void Codec<U>::write_members(Writer& w, const U& u) { UnionTable<U>::write_members(w, u); } \
    }

// For a record that only text ever carries (a reply record holding a member that has no reading
// from parsed values): the reader from text and the writer; read_tree stays undefined.
#define ZORVAN_TEXT_CODEC_DEFINE(T)                                                         \
    namespace zorvan::records::json {                                                       \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }            \
    void Codec<T>::write(Writer& w, const T& v) {                                           \
        w.begin_object();                                                                   \
        RecordTable<T>::write_members(w, v);                                                \
        w.end_object();                                                                     \
    }                                                                                       \
    void Codec<T>::write_members(Writer& w, const T& v) { RecordTable<T>::write_members(w, v); } \
    }
