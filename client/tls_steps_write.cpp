#include "client/tls_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl.hpp>

#include <sstream>

namespace zorvan::client::tls_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;

// The request is serialized whole and sent as one buffer. Beast's own asynchronous writer goes
// through its serializer's many buffer shapes, each of which instantiates the TLS write chain
// anew; that alone took longer to compile than the rest of the exchange. The bytes on the wire
// are the same: the same serializer produces them.
asio::awaitable<beast::error_code> write_request(Stream& stream, Request& request) {
  std::ostringstream text;
  text << request;
  const std::string wire = std::move(text).str();
  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(wire), asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::client::tls_steps
