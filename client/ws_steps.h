#pragma once
// The single WebSocket operations of the event stream, each compiled once in a file of its own,
// as the HTTPS exchange's steps are (client/tls_steps.h): Beast's WebSocket operations are the
// heaviest templates of the client, and the stream's task only awaits these functions. TCP and
// TLS go through the exchange's own steps, over the same stream type.
//
// Each step runs on the awaiting coroutine, so its cancellation and the stream's deadline apply
// exactly as if the operation were awaited directly.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <string>

#include "client/tls_steps.h"

namespace zorvan::client::ws_steps {

using Ws = boost::beast::websocket::stream<tls_steps::Stream>;

// The upgrade of an established TLS connection; the stream's decorator sets its headers.
boost::asio::awaitable<boost::beast::error_code> handshake(Ws& ws, const std::string& host, const std::string& target);
boost::asio::awaitable<boost::beast::error_code> read(Ws& ws, boost::beast::flat_buffer& buffer);
boost::asio::awaitable<boost::beast::error_code> write(Ws& ws, boost::asio::const_buffer data);
boost::asio::awaitable<boost::beast::error_code> ping(Ws& ws);

}  // namespace zorvan::client::ws_steps
