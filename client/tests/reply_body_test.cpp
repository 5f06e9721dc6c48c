// A reply's body through the reply parser, fed in pieces as a connection gives them: the text
// comes out byte for byte whether its length is announced or it comes in chunks, long or short,
// and a body past the limit is refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include <boost/asio/buffer.hpp>

#include "client/tls_steps.h"

namespace zorvan::client {
namespace {

namespace http = boost::beast::http;

// A text of n bytes that differs along its length, so that a piece out of place shows.
std::string body_of(std::size_t n) {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return s;
}

std::string with_length(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string chunked(const std::string& body) {
    std::string m = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 100000) {
        const std::string piece = body.substr(at, 100000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        m += size + piece + "\r\n";
    }
    return m + "0\r\n\r\n";
}

// Feeds the message 16 KiB at a time, as TLS records come; the error of the first refused piece.
boost::beast::error_code parse(const std::string& message, tls_steps::ReplyParser& parser) {
    parser.body_limit(64u << 20);
    boost::beast::error_code ec;
    std::size_t at = 0;
    std::string pending;
    while (!parser.is_done()) {
        if (at < message.size()) {
            const std::size_t n = std::min<std::size_t>(16384, message.size() - at);
            pending.append(message, at, n);
            at += n;
        } else if (pending.empty()) {
            parser.put_eof(ec);
            return ec;
        }
        const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
        if (ec == http::error::need_more) ec = {};
        if (ec) return ec;
        pending.erase(0, used);
    }
    return ec;
}

TEST(ReplyBody, TextsComeOutWholeInEitherFraming) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, std::size_t{9} << 20}) {
        const std::string body = body_of(n);
        for (const std::string& message : {with_length(body), chunked(body)}) {
            tls_steps::ReplyParser parser;
            ASSERT_FALSE(parse(message, parser)) << n;
            ASSERT_EQ(parser.get().body().size(), n);
            ASSERT_TRUE(parser.get().body() == body) << n;
        }
    }
}

// A long body's room is being faulted in while it comes: a body that stops short, or a reply
// dropped before its body, ends that before the room goes.
TEST(ReplyBody, ALongBodyCutShortIsDroppedWhileItsRoomIsFaultedIn) {
    const std::string message = with_length(body_of(48u << 20));
    for (std::size_t cut : {std::size_t{200}, std::size_t{1} << 20, std::size_t{30} << 20}) {
        tls_steps::ReplyParser parser;
        EXPECT_EQ(parse(message.substr(0, cut), parser), http::error::partial_message) << cut;
    }
}

TEST(ReplyBody, BodiesPastTheLimitAreRefused) {
    const std::string body = body_of((64u << 20) + 1);
    for (const std::string& message : {with_length(body), chunked(body)}) {
        tls_steps::ReplyParser parser;
        EXPECT_EQ(parse(message, parser), http::error::body_limit);
    }
}

}  // namespace
}  // namespace zorvan::client
