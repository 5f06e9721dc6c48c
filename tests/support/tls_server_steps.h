#pragma once
// The network steps of a stand-in's HTTPS session over Beast's TLS stream, compiled once in
// files of their own so that no stand-in instantiates Beast's composed operations itself.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace zorvan::test::tls_server_steps {

using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

boost::asio::awaitable<boost::beast::error_code> handshake(Stream& stream);
boost::asio::awaitable<boost::beast::error_code> read_request(Stream& stream, boost::beast::flat_buffer& buffer,
                                                              RequestParser& parser);
boost::asio::awaitable<boost::beast::error_code> read_request(Stream& stream, boost::beast::flat_buffer& buffer,
                                                              Request& request);
boost::asio::awaitable<boost::beast::error_code> write_response(Stream& stream, Response& response);

}  // namespace zorvan::test::tls_server_steps
