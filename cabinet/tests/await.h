#pragma once
// Runs one awaited operation to its end on a private event loop, for tests.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace zorvan::cabinet::testing {

template <class T>
T run(boost::asio::awaitable<T> op) {
    boost::asio::io_context io;
    std::optional<T> out;
    std::exception_ptr failure;
    // Results need not be default-constructible: the value is kept inside the coroutine.
    auto body = [](boost::asio::awaitable<T> inner, std::optional<T>& slot) -> boost::asio::awaitable<void> {
        slot.emplace(co_await std::move(inner));
    };
    boost::asio::co_spawn(io, body(std::move(op), out), [&](std::exception_ptr e) { failure = e; });
    io.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
}

}  // namespace zorvan::cabinet::testing
