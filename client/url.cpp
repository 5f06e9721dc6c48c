/*
 * Builds and checks the pieces of a request URL: escaped text, path segments, the server address
 * and numbers. Refusals come back as values, never as exceptions of their own: a message, an empty
 * optional or an empty string.
 */
#include "client/url.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>

namespace zorvan::client {

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      // High half first: a space, 0x20, becomes "%20".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> path_segment_problem(std::string_view text) {
  if (text.empty()) return "пустое значение в пути запроса";
  if (text == "." || text == "..") return "недопустимое значение в пути запроса: \"" + std::string(text) + "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return "значение в пути запроса содержит управляющий символ";
  }
  return std::nullopt;
}

namespace {

bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  char prev = '.';
  for (char c : host) {
    if (c == '.') {
      // A dot closes a label, which must not be empty or end in a hyphen: "a..b" and "a-.b" both
      // fail here.
      if (label == 0 || prev == '-') return false;
      label = 0;
    } else {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok || (label == 0 && c == '-') || ++label > 63) return false;
    }
    prev = c;
  }
  // The last label has no dot after it to check its hyphen. A single trailing dot passes.
  return prev != '-';
}

}  // namespace

std::optional<DaemonHost> parse_daemon_host(std::string_view host, std::string* problem) {
  auto refuse = [&](std::string why) -> std::optional<DaemonHost> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  if (host.empty()) return refuse("адрес сервера пуст");
  std::string bare(host);
  bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) bare = std::string(host.substr(1, host.size() - 2));
  unsigned char buf[16];
  // IPv6 goes first: its brackets are added back for the authority only, so "::1" and "[::1]" give
  // the same result.
  if (inet_pton(AF_INET6, bare.c_str(), buf) == 1) {
    return DaemonHost{bare, "[" + bare + "]", true};
  }
  if (bracketed) return refuse("адрес сервера в скобках не является адресом IPv6");
  if (inet_pton(AF_INET, bare.c_str(), buf) == 1) return DaemonHost{bare, bare, true};
  if (is_dns_name(bare)) return DaemonHost{bare, bare, false};
  return refuse("адрес сервера не является именем хоста или IP-адресом");
}

std::string query_number(double value) {
  if (!std::isfinite(value)) return {};
  // Fixed notation without a precision is the shortest text that reads back the same.
  char buf[400];
  // The buffer holds the longest results: the largest double takes 309 digits, and 5e-324 takes
  // 326 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc{}) return {};
  return std::string(buf, end);
}

}  // namespace zorvan::client
