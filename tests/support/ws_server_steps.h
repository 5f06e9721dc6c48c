#pragma once
// The WebSocket operations of the stream stand-in, compiled in files of their own: Beast's
// WebSocket operations are the heaviest templates the tests use.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "tests/support/tls_server_steps.h"

namespace zorvan::test::ws_server_steps {

using Ws = boost::beast::websocket::stream<tls_server_steps::Stream>;

boost::asio::awaitable<boost::beast::error_code> accept(Ws& ws, const tls_server_steps::Request& upgrade);
boost::asio::awaitable<boost::beast::error_code> read(Ws& ws, boost::beast::flat_buffer& buffer);
boost::asio::awaitable<boost::beast::error_code> write(Ws& ws, boost::asio::const_buffer data);
boost::asio::awaitable<boost::beast::error_code> ping(Ws& ws);
boost::asio::awaitable<boost::beast::error_code> close(Ws& ws, boost::beast::websocket::close_code code);

}  // namespace zorvan::test::ws_server_steps
