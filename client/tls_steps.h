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
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/optional/optional.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "records/json/output_buffer.h"

namespace zorvan::client::tls_steps {

// Faults in the room of a long body on a thread of its own while the body comes in. Every fresh
// page costs a fault on first touch, on a virtual machine a dear one; taken on the reading thread,
// those faults hold up the reads and, through the connection's window, the sender.
class RoomFaulter {
public:
    RoomFaulter() = default;
    RoomFaulter(const RoomFaulter&) = delete;
    RoomFaulter& operator=(const RoomFaulter&) = delete;
    ~RoomFaulter() { stop(); }
    // Starts faulting in the pages of [data, data + size), which must stay mapped until stop()
    // has returned. Without a thread to spare, or on a kernel that cannot, nothing is done.
    void start(char* data, std::size_t size);
    // Ends the faulting, after at most the step under way, and waits for it.
    void stop();

private:
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// A reply's body as a string. A body of known length has its room taken once (a long one in huge
// pages where the system offers them: tens of megabytes in fresh 4 KiB pages cost a page fault
// each), and each piece read is appended, not zero-filled first and then copied over. A long
// body's room has a little more than its length: a record read from it may be written back for
// the page into the same memory, with the page's wrapping around it, and the text written is
// about as long as the one read. Room never written costs address space only. A long body's room
// is faulted in ahead of the reads (RoomFaulter); the reader ends that before the body goes on.
struct ReplyBody {
    using value_type = std::string;
    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            ec = {};
            if (!length) return;
            if (*length > body_.max_size()) {
                ec = boost::beast::http::error::buffer_overflow;
                return;
            }
            auto room = static_cast<std::size_t>(*length);
            const bool long_body = room >= records::json::kLargeTextBytes;
            if (long_body) room += room / 32;
            records::json::reserve_output(body_, room);
            if (long_body) faulter_.start(body_.data(), body_.capacity());
        }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            const std::size_t extra = boost::beast::buffer_bytes(buffers);
            if (extra > body_.max_size() - body_.size()) {
                ec = boost::beast::http::error::buffer_overflow;
                return 0;
            }
            for (const auto b : boost::beast::buffers_range_ref(buffers)) {
                body_.append(static_cast<const char*>(b.data()), b.size());
            }
            ec = {};
            return extra;
        }
        void finish(boost::beast::error_code& ec) {
            faulter_.stop();
            ec = {};
        }

    private:
        value_type& body_;
        // Declared after the body's reference and so ended before anything else of the reader:
        // the parser ends its reader before its message, whose body the room is.
        RoomFaulter faulter_;
    };
};

using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using Request = boost::beast::http::request<boost::beast::http::string_body>;
using ReplyParser = boost::beast::http::response_parser<ReplyBody>;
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
