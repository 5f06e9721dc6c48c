#pragma once
// A mutex for coroutines: waiting suspends the coroutine instead of blocking its thread, and
// waiters get the lock in the order they asked for it. The lock is held by a Guard.
//
//   auto guard = co_await mutex.lock();   // released when guard goes out of scope

#include <boost/asio/any_completion_handler.hpp>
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

    boost::asio::awaitable<Guard> lock() {
        co_await async_acquire(boost::asio::use_awaitable);
        co_return Guard(this);
    }

private:
    using Waiter = boost::asio::any_completion_handler<void()>;

    template <class Token>
    auto async_acquire(Token&& token) {
        return boost::asio::async_initiate<Token, void()>(
            [this](auto handler) {
                std::unique_lock lock(mutex_);
                if (!locked_) {
                    locked_ = true;
                    lock.unlock();
                    resume(Waiter(std::move(handler)));
                    return;
                }
                waiters_.emplace_back(std::move(handler));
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

    static void resume(Waiter waiter) {
        auto executor = boost::asio::get_associated_executor(waiter);
        boost::asio::post(executor, [w = std::move(waiter)]() mutable { std::move(w)(); });
    }

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<Waiter> waiters_;
};

}  // namespace zorvan::cabinet
