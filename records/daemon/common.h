#pragma once
// Shared by the daemon status records. Their codecs are declared in their headers and compiled
// once in their own .cpp files (records/json/codec_decl.h), so that a header that names a large
// record (the coin list, 39 fields a coin) does not make every includer compile its field table.
#include <cstddef>
#include <string_view>

#include "records/json/json.h"

namespace zorvan::records::daemon_detail {

// The number of the field a key names in T's table, or the field count for any other key.
template <class T>
std::size_t field_id(std::string_view key) {
    std::size_t hint = 0;
    int i = json::RecordTable<T>::match(key, hint);
    return i < 0 ? json::RecordTable<T>::N : static_cast<std::size_t>(i);
}

}  // namespace zorvan::records::daemon_detail
