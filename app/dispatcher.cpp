#include "app/dispatcher.h"

#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/commands/command.h"
#include "app/runtime.h"

namespace zorvan::app {

namespace {

using commands::Answer;
using commands::Command;

void deliver(const std::shared_ptr<Reply>& reply, Answer answer) {
    if (!reply) return;
    if (answer.ok && answer.text) {
        reply->resolve_text(std::move(*answer.text));
    } else if (answer.ok) {
        reply->resolve(std::move(answer.value));
    } else {
        reply->reject(std::move(answer.value));
    }
}

Answer unexpected_failure(const char* what) {
    std::string text = std::string("внутренняя ошибка клиента: ") + what;
    return Answer::reject(commands::error_body_json("client_internal", text, {{"detail", text}}));
}

Answer no_state() {
    return unexpected_failure("состояние приложения ещё не готово");
}

Answer run_sync(const Command& command, commands::Managed& managed, const Call& call) {
    try {
        if (command.needs_state && !managed.state) return no_state();
        commands::Args args(command.name, call.args, call.raw_bytes);
        return command.sync_body(command, managed, args);
    } catch (const commands::ArgFailure& failure) {
        return Answer::reject(failure.text);
    } catch (const std::exception& e) {
        return unexpected_failure(e.what());
    }
}

boost::asio::awaitable<void> run_async(const Command& command, commands::Managed managed, Call call) {
    Answer answer;
    try {
        if (command.needs_state && !managed.state) {
            answer = no_state();
        } else {
            commands::Args args(command.name, call.args, call.raw_bytes);
            answer = co_await command.async_body(command, managed, args);
        }
    } catch (const commands::ArgFailure& failure) {
        answer = Answer::reject(failure.text);
    } catch (const std::exception& e) {
        answer = unexpected_failure(e.what());
    }
    deliver(call.reply, std::move(answer));
}

}  // namespace

bool invoke_handler(Call call, AppHandle& app, std::shared_ptr<AppState> state, ShareLinks& links) {
    const Command* command = commands::find_command(call.name);
    if (command == nullptr) return false;
    commands::Managed managed{app, std::move(state), links};
    if (command->sync) {
        deliver(call.reply, run_sync(*command, managed, call));
        return true;
    }
    boost::asio::co_spawn(runtime().executor(), run_async(*command, std::move(managed), std::move(call)),
                          boost::asio::detached);
    return true;
}

}  // namespace zorvan::app
