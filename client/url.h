#pragma once
// Text that goes into a daemon URL: percent-encoding, the checks that keep a path segment a
// single segment, the server address, and the sweep-rows query.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan::client {

// Byte by byte over the UTF-8 text: A-Z, a-z, 0-9, '-', '.' and '_' stay, every other byte
// becomes '%' and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// Why a text may not be a path segment: empty, "." or ".." (they would move the request to
// another endpoint once a server normalises the path), or holding a control character.
// Empty optional when the text is fine.
std::optional<std::string> path_segment_problem(std::string_view text);

// The server address as the URL and the connection need it.
struct DaemonHost {
  std::string connect_name;  // what the resolver gets: a DNS name or a bare IP literal
  std::string authority;     // what goes into the URL and the Host header, without the port
  bool is_ip_literal = false;
};

// Accepts a DNS name (letters, digits, '-', '.', labels of 1..63, at most 253 characters), an
// IPv4 literal, or an IPv6 literal with or without brackets. Anything else (a scheme, a path, a
// port, a user part, spaces, control characters) is refused with a message naming the problem.
std::optional<DaemonHost> parse_daemon_host(std::string_view host, std::string* problem = nullptr);

// Shortest decimal text that reads back as the same double, never in exponent form: 40 -> "40",
// 12.5 -> "12.5", 1e-7 -> "0.0000001". Empty for NaN and the infinities.
std::string query_number(double value);

// The path and query of the sweep-rows page. Query is any record with the fields sort, desc,
// offset, limit, only_profitable, only_passed, min_trades and ranges (field, min, max).
template <class Query>
std::string sweep_rows_path(std::int64_t id, const Query& query) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string path = "/v1/jobs/" + std::to_string(id) + "/rows?sort=" + percent_encode(query.sort);
  path += std::string("&desc=") + flag(query.desc);
  path += "&offset=" + std::to_string(query.offset);
  path += "&limit=" + std::to_string(query.limit);
  path += std::string("&only_profitable=") + flag(query.only_profitable);
  path += std::string("&only_passed=") + flag(query.only_passed);
  path += "&min_trades=" + std::to_string(query.min_trades);
  bool first = true;
  for (const auto& range : query.ranges) {
    path += first ? "&f=" : ",";
    first = false;
    path += percent_encode(range.field);
    path += ':';
    if (range.min) path += query_number(*range.min);
    path += ':';
    if (range.max) path += query_number(*range.max);
  }
  return path;
}

}  // namespace zorvan::client
