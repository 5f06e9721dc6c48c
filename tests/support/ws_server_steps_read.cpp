/*
 * Reads one whole WebSocket message into the caller's buffer and yields the error code as the
 * result, so that the end of a connection does not arrive as an exception.
 */
#include "tests/support/ws_server_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace zorvan::test::ws_server_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;

asio::awaitable<beast::error_code> read(Ws& ws, beast::flat_buffer& buffer) {
  auto [ec, n] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::test::ws_server_steps
