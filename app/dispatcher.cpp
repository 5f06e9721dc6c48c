/*
 * Looks a page call up by name, runs its command and sends the outcome to the call's reply object.
 * A synchronous command runs at once on the calling thread; one that reports it must wait, like
 * every other command, continues as a task on the runtime. Both paths turn standard exceptions and
 * a state that is not ready into error answers, and both end in the same delivery function.
 */
#include "app/dispatcher.h"

#include <exception>

#include <boost/asio/this_coro.hpp>

#include "app/commands/command.h"
#include "app/runtime.h"

namespace zorvan::app {

namespace {

using commands::Answer;
using commands::Command;

// Prepared text is preferred over a JSON value on success, and a typed error over a plain value on
// rejection. A call without a reply object has its answer dropped.
void deliver(const std::shared_ptr<Reply>& reply, Answer answer) {
    if (!reply) return;
    if (answer.ok && answer.text) {
        reply->resolve_text(std::move(*answer.text));
    } else if (answer.ok) {
        reply->resolve(std::move(answer.value));
    } else if (answer.error) {
        reply->reject_text(records::write_error_body(*answer.error));
    } else {
        reply->reject(std::move(answer.value));
    }
}

Answer unexpected_failure(const char* what) {
    std::string text = std::string("внутренняя ошибка клиента: ") + what;
    return Answer::reject(records::error_body_client_internal(std::move(text)));
}

Answer no_state() {
    return unexpected_failure("состояние приложения ещё не готово");
}

// The call is only borrowed as const, so its arguments are still whole if the command has to be
// started again as a task.
Answer run_sync(const Command& command, commands::Managed& managed, const Call& call) {
    try {
        if (command.needs_state && !managed.state) return no_state();
        return command.sync_run(command, managed, call.args, call.raw_bytes);
    } catch (const std::exception& e) {
        return unexpected_failure(e.what());
    }
}

// `managed` and `call` are taken by value because the task outlives the handler's frame. `command`
// is a reference, so the table entry must outlive the task.
boost::asio::awaitable<void> run_async(const Command& command, commands::Managed managed, Call call) {
    Answer answer;
    try {
        if (command.needs_state && !managed.state) {
            answer = no_state();
        } else {
            answer = co_await command.async_run(command, std::move(managed), std::move(call.args), call.raw_bytes);
        }
    } catch (const std::exception& e) {
        answer = unexpected_failure(e.what());
    }
    // A cancelled task (the window is closing) answers nothing: its page is going away.
    auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != boost::asio::cancellation_type::none) co_return;
    deliver(call.reply, std::move(answer));
}

}  // namespace

bool invoke_handler(Call call, AppHandle& app, std::shared_ptr<AppState> state, ShareLinks& links) {
    return invoke_handler(std::move(call), app, std::move(state), links, runtime());
}

bool invoke_handler(Call call, AppHandle& app, std::shared_ptr<AppState> state, ShareLinks& links, Runtime& rt) {
    const Command* command = commands::find_command(call.name);
    if (command == nullptr) return false;
    commands::Managed managed{app, std::move(state), links};
    if (command->sync) {
        // If the answer is marked `later` and a task body exists, this answer is discarded and
        // control falls through to the spawn below.
        Answer answer = run_sync(*command, managed, call);
        // A synchronous body that would have to wait answers through its task instead.
        if (!answer.later || command->async_run == nullptr) {
            deliver(call.reply, std::move(answer));
            return true;
        }
    }
    rt.spawn(run_async(*command, std::move(managed), std::move(call)));
    return true;
}

}  // namespace zorvan::app
