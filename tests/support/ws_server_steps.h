#pragma once
// The WebSocket operations of the stream stand-in, compiled in files of their own: Beast's
// WebSocket operations are the heaviest templates the tests use. Reading, writing and pinging
// are the same operations on the same stream type as the client's, compiled once there.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <type_traits>

#include "client/ws_steps.h"
#include "tests/support/tls_server_steps.h"

namespace zorvan::test::ws_server_steps {

using Ws = client::ws_steps::Ws;
static_assert(std::is_same_v<Ws, boost::beast::websocket::stream<tls_server_steps::Stream>>);

using client::ws_steps::ping;
using client::ws_steps::read;
using client::ws_steps::write;

boost::asio::awaitable<boost::beast::error_code> accept(Ws& ws, const tls_server_steps::Request& upgrade);
boost::asio::awaitable<boost::beast::error_code> close(Ws& ws, boost::beast::websocket::close_code code);

}  // namespace zorvan::test::ws_server_steps
