/*
 * Runs a batch of numbered parts on a small set of threads that start on first use and stay until
 * the static object is destroyed at exit. A caller publishes a round (function, count, next index)
 * under m_, wakes the helpers and then takes parts itself; caller and helpers draw indices from
 * the same counter. The caller sleeps until no index is left and no part is still running. A
 * caller that finds the helpers taken does not wait for them but runs its parts alone.
 */
#include "base/side_by_side.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvan::base {
namespace {

constexpr std::size_t kMostThreads = 3;

// The cores this process may run on (fewer than the machine's where it is pinned or confined).
std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

class Helpers {
public:
    static Helpers& get() {
        static Helpers helpers;
        return helpers;
    }

    std::size_t width() const { return threads_.size() + 1; }

    void run(std::size_t n, const std::function<void(std::size_t)>& part) {
        std::unique_lock<std::mutex> own(use_, std::try_to_lock);
        if (!own || threads_.empty() || n < 2) {
            for (std::size_t i = 0; i < n; ++i) part(i);
            return;
        }
        std::size_t round = 0;
        {
            std::lock_guard<std::mutex> lock(m_);
            part_ = &part;
            count_ = n;
            next_ = 0;
            running_ = 0;
            round = ++round_;
        }
        wake_.notify_all();
        take_parts(round);
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
        part_ = nullptr;
    }

    ~Helpers() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    Helpers() {
        const std::size_t cores = usable_cores();
        // The caller takes parts too, so one core is left to it: 8 cores give 3 helpers and a
        // width of 4, 2 cores give 1 and 2. A count of 0, which hardware_concurrency may return,
        // also ends in no helpers.
        const std::size_t n = cores > 1 ? std::min(cores - 1, kMostThreads) : 0;
        try {
            for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the parts then run on the caller.
        }
    }

    // Takes parts of the current round until none is left.
    void take_parts(std::size_t round) {
        std::unique_lock<std::mutex> lock(m_);
        // A helper that wakes late may find its round over or another begun, so both are checked
        // under the lock before part_ is used.
        while (round_ == round && part_ != nullptr && next_ < count_) {
            const std::size_t i = next_++;
            // Counted before unlocking, so the caller cannot see the round as finished, and let
            // the function go, while this part runs.
            ++running_;
            const auto* part = part_;
            lock.unlock();
            (*part)(i);
            lock.lock();
            --running_;
        }
        if (next_ >= count_ && running_ == 0) done_.notify_all();
    }

    void serve() {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                // A helper still busy when a round was announced sees the changed number here and
                // does not sleep through it.
                wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            take_parts(seen);
        }
    }

    std::mutex use_;  // one caller's parts at a time
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t count_ = 0, next_ = 0, running_ = 0, round_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

std::size_t side_by_side_width() { return Helpers::get().width(); }

void run_side_by_side(std::size_t n, const std::function<void(std::size_t)>& part) { Helpers::get().run(n, part); }

}  // namespace zorvan::base
