#include "tests/support/tls_server_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl.hpp>

#include <sstream>
#include <tuple>

namespace zorvan::test::tls_server_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;

// The header is serialized and written, then the body as it is: the same bytes as Beast's
// asynchronous writer, at a fraction of its compile time (each of its serializer's buffer shapes
// instantiates the TLS write chain anew), and a long body is not first copied into a text of the
// whole message. A chunked body is framed by Beast's own writer.
asio::awaitable<beast::error_code> write_response(Stream& stream, Response& response) {
  const bool chunked = response.chunked();
  std::ostringstream text;
  if (chunked) {
    text << response;
  } else {
    text << response.base();
  }
  const std::string head = std::move(text).str();
  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
  if (ec || chunked) co_return ec;
  std::tie(ec, n) = co_await asio::async_write(stream, asio::buffer(response.body()), asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::test::tls_server_steps
