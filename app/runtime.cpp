#include "app/runtime.h"

#include <algorithm>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

namespace zorvan::app {

namespace asio = boost::asio;

RuntimeSizes default_runtime_sizes() {
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The loop only waits and parses; a few threads keep it busy on any machine. The blocking
    // pool is bounded on purpose: a keyring prompt or a dead SSH server holds one of its threads,
    // never the loop.
    return RuntimeSizes{std::clamp<std::size_t>(cores, 2, 4), 4};
}

namespace {

// Ties an event loop to the runtime that owns it.
class RuntimeLink : public asio::execution_context::service {
public:
    static inline asio::execution_context::id id;
    explicit RuntimeLink(asio::execution_context& context) : asio::execution_context::service(context) {}
    void shutdown() override {}
    Runtime* owner = nullptr;
};

}  // namespace

struct Runtime::Task {
    explicit Task(asio::strand<asio::io_context::executor_type> s) : strand(std::move(s)) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;  // emitted on the strand only
};

Runtime::Runtime(RuntimeSizes sizes)
    : sizes_{std::max<std::size_t>(1, sizes.event_loop), std::max<std::size_t>(1, sizes.blocking)},
      io_(std::make_unique<asio::io_context>(static_cast<int>(sizes_.event_loop))),
      blocking_(std::make_unique<asio::thread_pool>(sizes_.blocking)) {
    asio::use_service<RuntimeLink>(*io_).owner = this;
    work_.emplace(io_->get_executor());
    for (std::size_t i = 0; i < sizes_.event_loop; ++i) {
        threads_.emplace_back([io = io_.get()] { io->run(); });
    }
}

Runtime::~Runtime() {
    shutdown();
}

asio::any_io_executor Runtime::executor() {
    return io_->get_executor();
}

asio::any_io_executor Runtime::blocking_executor() {
    return blocking_->get_executor();
}

bool Runtime::spawn(asio::awaitable<void> task) {
    std::shared_ptr<Task> entry;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(tasks_mutex_);
        if (closing_) return false;
        id = next_id_++;
        entry = std::make_shared<Task>(asio::make_strand(*io_));
        tasks_.emplace(id, entry);
    }
    auto slot = entry->signal.slot();
    auto strand = entry->strand;
    asio::co_spawn(strand, std::move(task),
                   asio::bind_cancellation_slot(slot, [this, id, entry](std::exception_ptr) { finished(id); }));
    return true;
}

void Runtime::finished(std::uint64_t id) {
    std::lock_guard lock(tasks_mutex_);
    tasks_.erase(id);
    if (tasks_.empty()) tasks_done_.notify_all();
}

void Runtime::cancel_all() {
    std::vector<std::shared_ptr<Task>> live;
    {
        std::lock_guard lock(tasks_mutex_);
        for (auto& [id, task] : tasks_) {
            if (auto t = task.lock()) live.push_back(std::move(t));
        }
    }
    for (auto& task : live) {
        // A signal is not thread-safe: it is emitted where the task's operations install their
        // handlers, on the task's strand.
        asio::post(task->strand, [task] { task->signal.emit(asio::cancellation_type::terminal); });
    }
}

std::size_t Runtime::in_flight() const {
    std::lock_guard lock(tasks_mutex_);
    return tasks_.size();
}

void Runtime::shutdown(std::chrono::milliseconds grace) {
    std::call_once(shut_, [&] {
        {
            std::lock_guard lock(tasks_mutex_);
            closing_ = true;
        }
        cancel_all();
        {
            std::unique_lock lock(tasks_mutex_);
            tasks_done_.wait_for(lock, grace, [this] { return tasks_.empty(); });
        }
        work_.reset();
        io_->stop();
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
        blocking_->stop();
        blocking_->join();
        // What is still queued (tasks that did not unwind in time, work never started) is
        // destroyed here, unrun: first the blocking pool's, whose handlers belong to the loop,
        // then the loop's own.
        blocking_.reset();
        io_.reset();
    });
}

Runtime& runtime_of(const asio::any_io_executor& executor) {
    auto& context = asio::query(executor, asio::execution::context);
    if (asio::has_service<RuntimeLink>(context)) {
        if (Runtime* owner = asio::use_service<RuntimeLink>(context).owner) return *owner;
    }
    return runtime();
}

Runtime& runtime() {
    static Runtime instance;
    return instance;
}

}  // namespace zorvan::app
