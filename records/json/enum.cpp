/*
 * Builds the phrase that names the allowed choices, each in backquotes, with wording that depends
 * on their count.
 */
#include "records/json/enum.h"

namespace zorvan::records::json {

std::string names_list(const std::string_view* names, std::size_t n) {
    std::string out;
    if (n == 0) return "there are no variants";
    if (n == 1) {
        out += '`';
        out += names[0];
        out += '`';
        return out;
    }
    if (n == 2) {
        out += '`';
        out += names[0];
        out += "` or `";
        out += names[1];
        out += '`';
        return out;
    }
    // Three or more names: a, b and c give "one of `a`, `b`, `c`".
    out = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

}  // namespace zorvan::records::json
