/*
 * Wraps name resolution, the TCP connect and the client side of the TLS handshake as coroutines
 * that hand failures back as error codes instead of throwing. Connect works on the TCP layer
 * beneath the stream and handshake on the TLS layer above it, so the handshake needs a connected
 * stream.
 */
#include "client/tls_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

namespace zorvan::client::tls_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
}

asio::awaitable<std::tuple<beast::error_code, Resolved>> resolve(tcp::resolver& resolver, const std::string& host,
                                                                  const std::string& service) {
  auto [ec, results] = co_await resolver.async_resolve(host, service, tuple_awaitable);
  co_return std::tuple<beast::error_code, Resolved>{ec, std::move(results)};
}

asio::awaitable<beast::error_code> connect(Stream& stream, const std::vector<tcp::endpoint>& endpoints) {
  // Endpoints are tried in order until one accepts; the one chosen is dropped, and an empty list
  // gives an error.
  auto [ec, ep] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, tuple_awaitable);
  co_return ec;
}

asio::awaitable<beast::error_code> handshake(Stream& stream) {
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, tuple_awaitable);
  co_return ec;
}

}  // namespace zorvan::client::tls_steps
