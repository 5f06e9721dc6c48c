#pragma once
// One entry of the command table: its name, whether it answers at once on the main thread,
// the arguments it reads and its body.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/commands/args.h"
#include "app/share_link.h"
#include "app/shell_api.h"
#include "records/errors/error_body.h"

namespace zorvan::app::commands {

// The managed values a command may take; they never come from the page.
struct Managed {
    AppHandle& app;
    std::shared_ptr<AppState> state;  // null only before start-up has built it
    ShareLinks& links;
};

// What a command answers: its value resolves the call, an error rejects it (an ErrorBody
// object, or a plain text for an argument failure).
struct Answer {
    bool ok = true;
    nlohmann::json value;
    // A resolved value already written as JSON text (members in the record's order).
    std::optional<std::string> text;

    static Answer resolve(nlohmann::json value) { return Answer{true, std::move(value), std::nullopt}; }
    static Answer resolve_text(std::string text) { return Answer{true, nullptr, std::move(text)}; }
    static Answer reject(nlohmann::json value) { return Answer{false, std::move(value), std::nullopt}; }
    // A failed body's error reply.
    static Answer reject(const records::ErrorBody& body);
};

// One argument as the table declares it: its key and the reader of its type (which fails the
// call when the value cannot be read).
struct ArgSpec {
    std::string_view key;
    void (*check)(const Args&, std::string_view key) = nullptr;
    bool optional = false;
};

template <typename T>
inline constexpr bool is_optional_arg = false;
template <typename T>
inline constexpr bool is_optional_arg<std::optional<T>> = true;

template <typename T>
void check_arg(const Args& args, std::string_view key) {
    (void)args.get<T>(key);
}

// An argument of type T under `key`; std::optional<T> for an optional one.
template <typename T>
constexpr ArgSpec arg(std::string_view key) {
    return ArgSpec{key, &check_arg<T>, is_optional_arg<T>};
}

struct Command;
using SyncBody = Answer (*)(const Command&, Managed&, const Args&);
using AsyncBody = boost::asio::awaitable<Answer> (*)(const Command&, Managed, Args);

struct Command {
    std::string_view name;
    bool sync;
    bool needs_state;
    std::span<const ArgSpec> args;
    SyncBody sync_body = nullptr;
    AsyncBody async_body = nullptr;
};

// The 95 commands.
std::span<const Command> command_table();
// The entry of that exact name, or nullptr.
const Command* find_command(std::string_view name);

// An ErrorBody as the page receives it: {"code", "message"} and "params" when there are any.
nlohmann::json error_body_json(std::string_view code, std::string_view message,
                               nlohmann::json params = nlohmann::json::object());

// Reads every argument of `command` by its table entry; throws ArgFailure at the first that
// cannot be read. The values are checked, not kept.
void read_declared_args(const Command& command, const Args& args);

}  // namespace zorvan::app::commands
