#pragma once
// A mutex for coroutines: waiting suspends the coroutine instead of blocking its thread, and
// waiters get the lock in the order they asked for it. The lock is held by a Guard.
//
//   auto guard = co_await mutex.lock();   // released when guard goes out of scope

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <utility>

namespace zorvan::cabinet {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* m) : m_(m) {}
        Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                release();
                m_ = std::exchange(o.m_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (m_) std::exchange(m_, nullptr)->unlock();
        }

    private:
        AsyncMutex* m_ = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    boost::asio::awaitable<Guard> lock();

private:
    struct Waiter {
        boost::asio::any_io_executor executor;
        boost::asio::any_completion_handler<void()> handler;
    };

    template <class Token>
    auto async_acquire(Token&& token) {
        return boost::asio::async_initiate<Token, void()>(
            [this](auto handler) {
                std::unique_lock lock(mutex_);
                if (!locked_) {
                    locked_ = true;
                    lock.unlock();
                    resume(waiter(std::move(handler)));
                    return;
                }
                waiters_.push_back(waiter(std::move(handler)));
            },
            token);
    }

    // The lock passes straight to the next waiter, so no newcomer can overtake the queue.
    void unlock() {
        std::unique_lock lock(mutex_);
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        Waiter next = std::move(waiters_.front());
        waiters_.pop_front();
        lock.unlock();
        resume(std::move(next));
    }

    template <class Handler>
    static Waiter waiter(Handler handler) {
        boost::asio::any_io_executor executor = boost::asio::get_associated_executor(handler);
        return Waiter{std::move(executor), boost::asio::any_completion_handler<void()>(std::move(handler))};
    }

    // The waiter resumes on its own executor, never inside unlock's caller.
    static void resume(Waiter w) {
        auto executor = w.executor;
        boost::asio::post(executor, [h = std::move(w.handler)]() mutable { std::move(h)(); });
    }

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<Waiter> waiters_;
};

inline boost::asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    co_await async_acquire(boost::asio::use_awaitable);
    co_return Guard(this);
}

}  // namespace zorvan::cabinet
