// The command table: the areas' parts joined, and what every entry shares.
#include "app/commands/table.h"

#include <vector>

#include "app/commands/areas.h"

namespace zorvan::app::commands {

namespace {

// Collects addresses, not copies, so the areas' arrays must live as long as the program. The order
// of the areas is also the search order: of two entries with the same name, find_command returns
// the earlier.
std::vector<const Command*> join_areas() {
    std::vector<const Command*> all;
    for (auto area : {core_commands(), trading_commands(), trading_account_commands(), market_commands(),
                      installer_commands(), account_commands()}) {
        for (const Command& command : area) all.push_back(&command);
    }
    return all;
}

// Built on the first call and unchanged afterwards, which keeps the pointers and the span from
// command_table valid. A function-local static also avoids depending on the initialization order
// of other source files.
const std::vector<const Command*>& all_commands() {
    static const std::vector<const Command*> all = join_areas();
    return all;
}

}  // namespace

std::span<const Command* const> command_table() {
    return all_commands();
}

const Command* find_command(std::string_view name) {
    // Every name is 6 to 28 characters long; anything else cannot match.
    if (name.size() < 6 || name.size() > 28) return nullptr;
    // A linear search by exact, case-sensitive name. A new command whose name falls outside the
    // length bounds above would be in the table yet never found here.
    for (const Command* command : all_commands()) {
        if (command->name == name) return command;
    }
    return nullptr;
}

Answer Answer::reject(const records::ErrorBody& body) {
    Answer a;
    a.ok = false;
    a.error = body;
    return a;
}

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

std::string bytes_payload(std::string_view key, std::string_view command) {
    return invalid_args(key, command,
                        "command " + std::string(command) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
}

std::string missing_key(std::string_view key, std::string_view command) {
    return invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

// The pointer borrows from `object` and is valid as long as that value is neither changed nor
// destroyed. A key holding null gives a non-null pointer, which lets callers tell null from
// absent.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes managed and the object by value, so they live in this coroutine's frame while it is
// suspended.
boost::asio::awaitable<Answer> run_task(const Command& command, Managed managed, nlohmann::json object,
                                        bool raw_bytes) {
    TaskStart started = command.async_start(command, std::move(managed), object, raw_bytes);
    // No task means the answer is already decided, for example because the arguments were rejected
    // or the body is pending.
    if (!started.task) co_return std::move(started.answer);
    co_return co_await std::move(*started.task);
}

// start_pending calls this after reading the arguments, so malformed ones are reported first.
Answer not_in_this_build(std::string_view name) {
    std::string message = "команда «" + std::string(name) + "» ещё не доступна в этой сборке";
    return Answer::reject(records::error_body_new(records::ErrorCode::Internal, std::move(message)));
}

}  // namespace detail

}  // namespace zorvan::app::commands
