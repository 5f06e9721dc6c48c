#pragma once
// Shared by the daemon reply record tests: a table case is a reply body and what the client
// makes of it, either the reply form written back to the web interface or the reading failure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "records/json/json.h"

namespace zorvan::records::test {

struct ReplyCase {
    std::string_view body;
    // The compact JSON written back, or the failure text ("… at line L column C").
    std::string_view expected;
};

// Reads a whole reply body as R and writes it back; the failure's text when it does not read.
template <class R>
std::string reply_form(std::string_view body) {
    auto read = json::read_text<R>(body);
    if (!read) return read.error().text();
    return json::write_compact(*read);
}

template <class R>
void expect_reply_forms(std::initializer_list<ReplyCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(reply_form<R>(c.body), c.expected) << "body: " << c.body;
    }
}

// A reply body kept under records/tests/fixtures/status_b/, without a final line break.
inline std::string fixture(std::string_view name) {
    std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/records/tests/fixtures/status_b/" +
                     std::string(name));
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    EXPECT_FALSE(text.empty()) << "fixture " << name;
    return text;
}

}  // namespace zorvan::records::test
