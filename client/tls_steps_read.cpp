#include "client/tls_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace zorvan::client::tls_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr std::size_t body_read_room = 64 * 1024;
}  // namespace

asio::awaitable<beast::error_code> read_head(Stream& stream, beast::flat_buffer& buffer, ReplyParser& parser) {
  auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

asio::awaitable<beast::error_code> read_body(Stream& stream, beast::flat_buffer& buffer, ReplyParser& parser) {
  // Each read asks for as much as the buffer has room for, at least 512 bytes: left at the size
  // the head needed, a long body would be taken a few hundred bytes at a time, each piece a whole
  // round of the TLS, HTTP and event loop layers. Room for several TLS records lets each read take
  // a whole record.
  buffer.reserve(buffer.size() + body_read_room);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::client::tls_steps
