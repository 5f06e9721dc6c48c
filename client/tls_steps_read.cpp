#include "client/tls_steps.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zorvan::client::tls_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr std::size_t body_read_room = 64 * 1024;
// A huge page at a time: the step a stop waits for at most.
constexpr std::uintptr_t fault_step = std::uintptr_t{2} << 20;
}  // namespace

void RoomFaulter::start(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (thread_.joinable() || size == 0) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages only; the first may be shared with the allocator's own header, already touched.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (to <= from) return;
    stopping_ = false;
    try {
        thread_ = std::thread([this, from, to] {
            for (std::uintptr_t at = from; at < to && !stopping_.load(std::memory_order_relaxed); at += fault_step) {
                // Faults the pages in as a write would, without writing: what the reads have put
                // there already stays as it is. A kernel without it refuses the first step.
                if (::madvise(reinterpret_cast<void*>(at), std::min(fault_step, to - at), MADV_POPULATE_WRITE) != 0 &&
                    errno != EINTR) {
                    return;
                }
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the reads fault the pages in themselves.
    }
#else
    (void)data;
    (void)size;
#endif
}

void RoomFaulter::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
}

asio::awaitable<beast::error_code> read_head(Stream& stream, beast::flat_buffer& buffer, ReplyParser& parser) {
  auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

asio::awaitable<beast::error_code> read_body(Stream& stream, beast::flat_buffer& buffer, ReplyParser& parser) {
  // Each read asks for as much as the buffer has room for, at least 512 bytes: left at the size
  // the head needed, a long body would be taken a few hundred bytes at a time, each piece a whole
  // round of the TLS, HTTP and event loop layers. Room for several TLS records lets each read take
  // a whole record.
  buffer.reserve(buffer.size() + body_read_room);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace zorvan::client::tls_steps
