#pragma once
// One entry of the command table: its name, whether it answers at once on the main thread, the
// arguments it reads and its body. An entry is derived from its body (app/commands/table.h):
//
//   struct DaemonLogsArgs {                       // the command's arguments: one record
//       std::uint64_t limit = 0;
//       std::optional<std::string> level;
//       static constexpr std::string_view json_name = "DaemonLogsArgs";
//       static constexpr auto json_fields() {
//           using namespace records::json;
//           return fields(field("limit", &DaemonLogsArgs::limit), field("level", &DaemonLogsArgs::level));
//       }
//   };
//   boost::asio::awaitable<Answer> daemon_logs(Managed, DaemonLogsArgs);   // a task
//   Answer app_version(Managed&, const NoArgs&);                           // answered at once
//
//   command<daemon_logs>("daemon_logs")           // keys, types and order come from the record
//
// The dispatcher reads the record once from the call's arguments object, field by field in
// declared order, and runs the body only when every field could be read.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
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

// What a command answers: its value resolves the call, an error rejects it (an ErrorBody, or a
// plain text for an argument failure).
struct Answer {
    bool ok = true;
    nlohmann::json value;
    // A resolved value already written as JSON text (members in the record's order).
    std::optional<std::string> text;
    // A synchronous body that cannot answer without blocking: its command's task answers.
    bool later = false;
    // A failed body's error reply; the page receives it as its one writer writes it.
    std::optional<records::ErrorBody> error;

    static Answer resolve(nlohmann::json value) {
        Answer a;
        a.value = std::move(value);
        return a;
    }
    static Answer resolve_text(std::string text) {
        Answer a;
        a.text = std::move(text);
        return a;
    }
    static Answer reject(nlohmann::json value) {
        Answer a;
        a.ok = false;
        a.value = std::move(value);
        return a;
    }
    static Answer answer_later() {
        Answer a;
        a.later = true;
        return a;
    }
    // A failed body's error reply.
    static Answer reject(const records::ErrorBody& body);
};

// The arguments of a command that reads none.
struct NoArgs {
    static constexpr std::string_view json_name = "NoArgs";
    static constexpr auto json_fields() { return std::tuple<>{}; }
};

// One argument as the table shows it: its key, whether it may be absent, and its type in the
// page's TypeScript terms.
struct ArgSpec {
    std::string_view key;
    bool optional = false;
    std::string (*ts_type)() = nullptr;
};

struct Command;
// Reads the arguments and runs the body; an argument failure is the answer.
using SyncRun = Answer (*)(const Command&, Managed&, const nlohmann::json& args, bool raw_bytes);
using AsyncRun = boost::asio::awaitable<Answer> (*)(const Command&, Managed, nlohmann::json args, bool raw_bytes);

// A task's body made ready to run from its arguments: the body's own task, or, when there is
// none to run (the arguments failed, the body is not in this build), the answer.
struct TaskStart {
    std::optional<boost::asio::awaitable<Answer>> task;
    Answer answer;
};
// Reads the arguments and calls the body without running it; the body keeps what it needs.
using AsyncStart = TaskStart (*)(const Command&, Managed&& managed, const nlohmann::json& args, bool raw_bytes);

// Whether a command needs the application state (it answers an error until start-up built it).
enum class Needs : bool { nothing, state };

struct Command {
    std::string_view name;
    bool sync = false;
    bool needs_state = true;
    std::span<const ArgSpec> args;
    SyncRun sync_run = nullptr;
    // The task of an asynchronous command; for a synchronous one, the task that answers when its
    // body answered later.
    AsyncRun async_run = nullptr;
    // What that task runs: every entry's task is the same one, which starts the entry's body.
    AsyncStart async_start = nullptr;
};

// Every command of the program (95), area by area.
std::span<const Command* const> command_table();
// The entry of that exact name, or nullptr.
const Command* find_command(std::string_view name);

}  // namespace zorvan::app::commands
