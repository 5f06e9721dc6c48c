#pragma once
// Reply records are read from reply text and written back. Declaring their codecs here and
// defining the text reader and the writer in the record's own .cpp keeps the field-table
// templates out of every file that only names the record (the daemon client, the commands);
// the reader from a parsed value or buffered content is instantiated only where it is used.
#include "records/json/json.h"

// In a header, inside namespace zorvan::records::json, after the record's definition.
#define ZORVAN_REPLY_CODEC(T)                                 \
    template <>                                               \
    struct Codec<T> {                                         \
        static void read(TextReader& r, T& out);              \
        static void write(Writer& w, const T& v);             \
        /* buffered content, e.g. inside a tagged event */    \
        template <class Tree>                                 \
        static void read_tree(const typename Tree::Node& n, T& out) { \
            RecordTable<T>::template read_tree<Tree>(n, out); \
        }                                                     \
    }

// In the record's .cpp, inside namespace zorvan::records::json.
#define ZORVAN_REPLY_CODEC_DEFINE(T)                                                      \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }          \
    void Codec<T>::write(Writer& w, const T& v) {                                         \
        w.begin_object();                                                                 \
        RecordTable<T>::write_members(w, v);                                              \
        w.end_object();                                                                   \
    }
