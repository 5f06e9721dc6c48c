/*
 * Performs the client side of the WebSocket upgrade as a coroutine: host fills the Host header,
 * target is the requested path, and a refused or broken upgrade comes back as an error code.
 */
#include "client/ws_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace zorvan::client::ws_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;

asio::awaitable<beast::error_code> handshake(Ws& ws, const std::string& host, const std::string& target) {
  auto [ec] = co_await ws.async_handshake(host, target, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::client::ws_steps
