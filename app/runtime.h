#pragma once
// The asynchronous runtime: an event loop on a few threads for everything that waits on the
// network or a timer, and a separate bounded pool for work that blocks a thread (libsecret,
// libssh, large file writes, long engine counts). A slow server or a keyring prompt then never
// holds the event loop, and a stalled daemon never holds the other commands.
//
//   runtime().spawn(task());                                   // a command task, cancellable
//   auto read_it = [&] { return store.get_secret(name); };
//   auto read = co_await run_blocking(read_it);
//
// The work borrows from the calling coroutine, which stays suspended until the work is done.
// g++ 12 may destroy a temporary in a co_await expression twice: a temporary callable must
// capture by reference only (checked at compile time); one that owns something is named first.
//
// Every task runs on a strand of its own, so its timers, its sockets and its cancellation never
// run on two threads at once. `shutdown` cancels what is in flight, waits a little for the tasks
// to unwind, then stops the loop and joins both pools; tasks that have not ended by then are
// destroyed unrun and their replies are dropped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zorvan::app {

struct RuntimeSizes {
    std::size_t event_loop = 2;  // threads running the event loop
    std::size_t blocking = 4;    // threads of the blocking pool
};

// The sizes for this machine: the event loop on up to four threads, the blocking pool on four.
RuntimeSizes default_runtime_sizes();

class Runtime {
public:
    explicit Runtime(RuntimeSizes sizes = default_runtime_sizes());
    // Shuts down (with the default grace) unless that was done already.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The event loop. Valid until shutdown.
    boost::asio::any_io_executor executor();
    // The blocking pool; reach it with blocking() rather than posting by hand. Valid until
    // shutdown.
    boost::asio::any_io_executor blocking_executor();
    const RuntimeSizes& sizes() const { return sizes_; }

    // Starts `task` on a strand of its own under a cancellation signal that the runtime keeps.
    // False once shutdown has begun: the task is then destroyed unrun.
    bool spawn(boost::asio::awaitable<void> task);

    // Runs `work` on the blocking pool and resumes the caller on its own executor with the
    // result. An exception of `work` is rethrown in the caller. Closing the runtime waits for
    // work already running; work not yet started is dropped with its caller.
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F&>> blocking(F& work);

    // Asks every task in flight to stop (terminal cancellation); their replies are dropped.
    void cancel_all();
    // Tasks started and not yet ended.
    std::size_t in_flight() const;
    // cancel_all, then waits up to `grace` for the tasks to end, then stops the event loop and
    // joins its threads and the blocking pool. Idempotent.
    void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(1500));
    bool closing() const { return closing_.load(); }

private:
    struct Task;
    void finished(std::uint64_t id);

    RuntimeSizes sizes_;
    // Owned by pointer so that shutdown can destroy what is still queued while this object and
    // everything the tasks refer to are still alive.
    std::unique_ptr<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    std::unique_ptr<boost::asio::thread_pool> blocking_;

    mutable std::mutex tasks_mutex_;
    std::condition_variable tasks_done_;
    // The task's completion handler owns it; the registry only finds it to cancel it.
    std::map<std::uint64_t, std::weak_ptr<Task>> tasks_;
    std::uint64_t next_id_ = 1;
    std::atomic<bool> closing_{false};
    std::once_flag shut_;
};

// The process-wide runtime, created on first use. The application shuts it down when its window
// closes, before the process ends.
Runtime& runtime();

// The runtime whose event loop `executor` belongs to; the process-wide one for any other
// executor.
Runtime& runtime_of(const boost::asio::any_io_executor& executor);

// Runs `work` on the blocking pool of the runtime the calling coroutine runs on.
template <class F>
boost::asio::awaitable<std::invoke_result_t<std::remove_reference_t<F>&>> run_blocking(F&& work) {
    static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>,
                  "a temporary callable must not own anything: name it first");
    auto executor = co_await boost::asio::this_coro::executor;
    co_return co_await runtime_of(executor).blocking(work);
}

template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> Runtime::blocking(F& work) {
    using R = std::invoke_result_t<F&>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    std::optional<Stored> out;
    std::exception_ptr error;
    // The frame stays suspended until the handler runs, so the work may fill its locals.
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [&](auto handler) {
            boost::asio::post(*blocking_, [&, handler = std::move(handler)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        work();
                        out.emplace(true);
                    } else {
                        out.emplace(work());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                auto ex = boost::asio::get_associated_executor(handler);
                boost::asio::dispatch(ex, std::move(handler));
            });
        },
        boost::asio::use_awaitable);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*out);
}

}  // namespace zorvan::app
