#pragma once
// Helpers of the daemon status record tests: reading failures as text, fixtures from disk.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "records/json/json.h"

namespace zorvan::records::status_a_test {

// The full failure text ("... at line L column C"), or "<read>" when the text was read.
template <class T>
std::string failure(std::string_view text) {
    auto r = json::read_text<T>(text);
    return r ? std::string("<read>") : r.error().text();
}

// The failure message without its position.
template <class T>
std::string message(std::string_view text) {
    auto r = json::read_text<T>(text);
    return r ? std::string("<read>") : r.error().message;
}

inline std::string fixture(std::string_view name) {
    std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/records/tests/fixtures/status_a/" +
                     std::string(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every required key of a coin configuration, with the values the tests build on.
inline constexpr std::string_view kMinConfig =
    R"({"symbol":"BTCUSDT","interval":"15","margin":100,"leverage":3,"rsi_period":14,)"
    R"("rsi_entry":30,"tp_pct":1,"adx_period":0,"adx_threshold":0,"orders":5,)"
    R"("coverage_pct":10,"multiplier_pct":50,"log_coef":1.1})";

// kMinConfig with `extra` members added before the closing brace (extra starts with ",").
inline std::string config_with(std::string_view extra) {
    std::string s(kMinConfig);
    s.insert(s.size() - 1, extra);
    return s;
}

}  // namespace zorvan::records::status_a_test
