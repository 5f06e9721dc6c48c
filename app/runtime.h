#pragma once
// The asynchronous runtime: the worker threads on which command tasks, the live forwarder and
// the WebSocket task run. One per process, created on first use.

#include <cstddef>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>

namespace zorvan::app {

class Runtime {
public:
    explicit Runtime(std::size_t threads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::any_io_executor executor();
    boost::asio::thread_pool& pool() { return pool_; }

private:
    boost::asio::thread_pool pool_;
};

// The process-wide runtime (at least two worker threads).
Runtime& runtime();

}  // namespace zorvan::app
