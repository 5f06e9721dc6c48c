/*
 * Performs the server side of a TLS handshake and reads whole HTTP requests, each as an awaitable
 * that yields the error code as its result, so that a failed step does not throw.
 */
#include "tests/support/tls_server_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl.hpp>

namespace zorvan::test::tls_server_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;

asio::awaitable<beast::error_code> handshake(Stream& stream) {
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

// Taking the parser lets a caller set limits on it beforehand, which the plain message overload
// does not offer.
asio::awaitable<beast::error_code> read_request(Stream& stream, beast::flat_buffer& buffer, RequestParser& parser) {
  auto [ec, n] = co_await beast::http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

asio::awaitable<beast::error_code> read_request(Stream& stream, beast::flat_buffer& buffer, Request& request) {
  auto [ec, n] = co_await beast::http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::test::tls_server_steps
