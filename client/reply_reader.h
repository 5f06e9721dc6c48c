#pragma once
// How the body of a 2xx daemon reply becomes the caller's record.

#include <string>
#include <string_view>

#include "client/client_error.h"
#include "records/json/json.h"

namespace zorvan::client {

// A reply that is read and dropped: it must still be exactly one JSON value.
struct AnyJson {};

// The failure of a 2xx reply that cannot be read, with the reading's own text as the cause.
ClientError undecodable_reply(std::string cause);

// The whole text as one JSON value of the record R (white space around it allowed).
template <class R>
base::Result<R, ClientError> decode(std::string_view text) {
  auto read = records::json::read_text<R>(text);
  if (!read) return base::Err{undecodable_reply(read.error().text())};
  return std::move(read).value();
}

}  // namespace zorvan::client

namespace zorvan::records::json {

template <>
struct Codec<client::AnyJson> {
  static void read(TextReader& r, client::AnyJson&) {
    if (r.peek() < 0) r.fail_eof_value();
    r.skip_value();
  }
};

}  // namespace zorvan::records::json
