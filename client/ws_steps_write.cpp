/*
 * Sends one whole WebSocket message or one ping and gives back the error code, dropping the byte
 * count.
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

namespace {
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
}

// The buffer only refers to the caller's bytes, which must stay alive until the awaited write
// ends.
asio::awaitable<beast::error_code> write(Ws& ws, asio::const_buffer data) {
  auto [ec, n] = co_await ws.async_write(data, tuple_awaitable);
  co_return ec;
}

asio::awaitable<beast::error_code> ping(Ws& ws) {
  auto [ec] = co_await ws.async_ping({}, tuple_awaitable);
  co_return ec;
}

}  // namespace zorvan::client::ws_steps
