#pragma once
// The single network steps of a client HTTPS exchange over Beast's TLS stream, each compiled
// once in a file of its own. Beast's composed operations are templates whose coroutine state
// machines cost tens of seconds to compile; callers that only await these functions never
// instantiate them, and the daemon client and the account client share one copy.
//
// Each step runs on the awaiting coroutine, so its cancellation and the stream's deadline apply
// exactly as if the operation were awaited directly.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <string>
#include <tuple>
#include <vector>

namespace zorvan::client::tls_steps {

using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using Request = boost::beast::http::request<boost::beast::http::string_body>;
using ReplyParser = boost::beast::http::response_parser<boost::beast::http::string_body>;
using Resolved = boost::asio::ip::tcp::resolver::results_type;

boost::asio::awaitable<std::tuple<boost::beast::error_code, Resolved>> resolve(boost::asio::ip::tcp::resolver& resolver,
                                                                              const std::string& host,
                                                                              const std::string& service);
// Tries the endpoints in order until one accepts, within the stream's deadline.
boost::asio::awaitable<boost::beast::error_code> connect(Stream& stream,
                                                         const std::vector<boost::asio::ip::tcp::endpoint>& endpoints);
boost::asio::awaitable<boost::beast::error_code> handshake(Stream& stream);
boost::asio::awaitable<boost::beast::error_code> write_request(Stream& stream, Request& request);
boost::asio::awaitable<boost::beast::error_code> read_head(Stream& stream, boost::beast::flat_buffer& buffer,
                                                           ReplyParser& parser);
boost::asio::awaitable<boost::beast::error_code> read_body(Stream& stream, boost::beast::flat_buffer& buffer,
                                                           ReplyParser& parser);

}  // namespace zorvan::client::tls_steps
