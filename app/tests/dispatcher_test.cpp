/*
 * Drives commands through invoke_handler the way the shell does and checks what comes back through
 * the Reply. A call is matched by exact name, its arguments are read by their declared types, and
 * then the command's body runs, either before invoke_handler returns or as a task that answers
 * later. Three kinds of failure are kept apart: a name not in the table returns false and leaves
 * the reply unanswered, bad arguments are rejected with a string, and a command's own refusal
 * arrives as an error body. The last test ties the command table to the TypeScript view of the
 * arguments.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "app/commands/command.h"
#include "app/commands/table.h"
#include "tests/support/run_awaitable.h"
#include "app/commands/typescript.h"
#include "app/tests/app_test_util.h"

namespace zorvan::app {
namespace {

using testing::Harness;
using testing::Outcome;
using nlohmann::json;

// The names are gathered in a set, so a duplicate counts once: 95 entries with one name used twice
// would give 94 and fail. Adding, removing or renaming a command, or changing its sync flag, can
// require an edit here.
TEST(Dispatcher, TableHoldsTheNinetyFiveCommandsAndTheSevenSynchronousOnes) {
    auto table = commands::command_table();
    std::set<std::string_view> names, sync;
    for (const commands::Command* c : table) {
        names.insert(c->name);
        if (c->sync) sync.insert(c->name);
        // Both bounds are inclusive. The name pairing_has_maintenance_key, at 27 characters, is
        // one short of the upper limit.
        EXPECT_GE(c->name.size(), 6u) << c->name;
        EXPECT_LE(c->name.size(), 28u) << c->name;
    }
    EXPECT_EQ(names.size(), 95u);
    EXPECT_EQ(sync, (std::set<std::string_view>{"pairing_has_maintenance_key", "export_csv", "app_version",
                                                "app_platform", "pairing_code", "grid_preview",
                                                "share_link_take"}));
}

// Covers wrong case, a trailing space, the empty name and a bare prefix of real names. False means
// that nobody took the call, so the reply must stay unanswered and is still the caller's to
// settle.
TEST(Dispatcher, NamesMatchExactlyOrNotAtAll) {
    Harness h;
    for (std::string name : {"Logout", "logout ", "", "app", "nonexistent_command_name_x", "APP_VERSION"}) {
        auto reply = std::make_shared<testing::WaitableReply>();
        EXPECT_FALSE(invoke_handler(Call{name, json::object(), false, reply}, h.app, h.state, h.links)) << name;
        EXPECT_EQ(reply->answers(), 0) << name;
    }
}

TEST(Dispatcher, SynchronousCommandsAnswerBeforeReturning) {
    Harness h;
    auto reply = std::make_shared<testing::WaitableReply>();
    ASSERT_TRUE(invoke_handler(Call{"app_version", json::object(), false, reply}, h.app, h.state, h.links));
    // Counted before wait(), because waiting would also let a late answer through and hide a
    // command that had become asynchronous.
    EXPECT_EQ(reply->answers(), 1);
    Outcome out = reply->wait();
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.value, "1.6.1");
    EXPECT_EQ(h.call("app_platform").value, "linux");
}

// Taking the link is a one-time read: the first call returns it and clears the slot, and the
// second succeeds with null instead of failing.
TEST(Dispatcher, ShareLinkTakeEmptiesTheSlot) {
    Harness h;
    h.links.pending = "abc123";
    EXPECT_EQ(h.call("share_link_take").value, "abc123");
    Outcome second = h.call("share_link_take");
    EXPECT_TRUE(second.ok);
    EXPECT_TRUE(second.value.is_null());
}

// One call and its expected outcome. The rejection is compared as a whole string, so any change in
// the wording of an argument error shows up here.
struct ArgCase {
    const char* command;
    json args;
    const char* rejection;  // nullptr: the arguments are accepted
};

// Argument reading is strict. Keys are matched as written, so remove_daemon leaves removeDaemon
// missing, while a surplus key such as unrelated is ignored. A whole-valued float like 100.0 is
// not accepted as an integer. Range is checked as well as type: for a u32 page 4294967295 passes
// and 4294967296, one past the maximum, is refused, and -1 is refused for a u64.
TEST(Dispatcher, ArgumentsAreReadByTheirDeclaredTypes) {
    // Null and absent are different things. An optional level may be null, and share_create takes
    // a null body yet refuses a missing one. The price may be null for daemon_coin_move_take but
    // not for daemon_coin_move_stop, so similar commands do not share one rule. An enum value may
    // be a plain string or an object with the variant as its key and null as its value, as in the
    // keep_position case.
    const ArgCase cases[] = {
        {"forget_vps", {{"remove_daemon", true}},
         "invalid args `removeDaemon` for command `forget_vps`: command forget_vps missing required key removeDaemon"},
        {"forget_vps", {{"removeDaemon", 1}},
         "invalid args `removeDaemon` for command `forget_vps`: invalid type: integer `1`, expected a boolean"},
        {"daemon_logs", {{"limit", 100.0}},
         "invalid args `limit` for command `daemon_logs`: invalid type: floating point `100.0`, expected u64"},
        {"daemon_logs", {{"limit", -1}},
         "invalid args `limit` for command `daemon_logs`: invalid value: integer `-1`, expected u64"},
        {"daemon_logs", {{"limit", 100}}, nullptr},
        {"daemon_logs", {{"limit", 100}, {"level", nullptr}}, nullptr},
        {"daemon_logs", {{"limit", 100}, {"level", 3}},
         "invalid args `level` for command `daemon_logs`: invalid type: integer `3`, expected a string"},
        {"lab_list", {{"page", 4294967296ull}},
         "invalid args `page` for command `lab_list`: invalid value: integer `4294967296`, expected u32"},
        {"lab_list", {{"page", 4294967295ull}}, nullptr},
        {"daemon_coin_move_take", {{"symbol", "BTCUSDT"}, {"price", nullptr}}, nullptr},
        {"daemon_coin_move_stop", {{"symbol", "BTCUSDT"}, {"price", nullptr}},
         "invalid args `price` for command `daemon_coin_move_stop`: invalid type: null, expected f64"},
        {"daemon_coin_stop", {{"symbol", "X"}, {"kind", "close"}},
         "invalid args `kind` for command `daemon_coin_stop`: unknown variant `close`, expected one of "
         "`close_and_continue`, `close_and_stop`, `keep_position`, `after_cycle`"},
        {"daemon_coin_stop", {{"symbol", "X"}},
         "invalid args `kind` for command `daemon_coin_stop`: command daemon_coin_stop missing required key kind"},
        {"daemon_coin_stop", {{"symbol", "X"}, {"kind", {{"keep_position", nullptr}}}}, nullptr},
        {"daemon_backtest_candles",
         {{"symbol", "X"}, {"interval", 15}, {"fromMs", 0}, {"toMs", 1}, {"display", "D"}},
         "invalid args `interval` for command `daemon_backtest_candles`: invalid type: integer `15`, expected "
         "string or map"},
        {"daemon_klines", {{"symbol", "X"}, {"interval", "15"}, {"endMs", -5}, {"connection", -9223372036854775807ll}},
         nullptr},
        {"daemon_trades", {{"connection", 1.5}},
         "invalid args `connection` for command `daemon_trades`: invalid type: floating point `1.5`, expected i64"},
        {"share_create", {{"body", nullptr}}, nullptr},
        {"share_create", json::object(),
         "invalid args `body` for command `share_create`: command share_create missing required key body"},
        {"grid_preview", {{"margin", 1}, {"leverage", 1}, {"coveragePct", 1}, {"multiplierPct", 1}, {"logCoef", 1}},
         "invalid args `orders` for command `grid_preview`: command grid_preview missing required key orders"},
        {"grid_preview",
         {{"margin", 1}, {"leverage", 1}, {"orders", 3}, {"coveragePct", 1}, {"multiplierPct", 1}, {"logCoef", 1},
          {"gridShape", "Power"}},
         "invalid args `gridShape` for command `grid_preview`: unknown variant `Power`, expected `offset` or `power`"},
        {"set_locale", {{"tag", "en-US"}, {"unrelated", {1, 2}}}, nullptr},
        // The device code collects the sign-in's tokens: never quoted.
        {"login_poll", {{"deviceCode", 918273645}},
         "invalid args `deviceCode` for command `login_poll`: invalid type: integer, expected a string"},
    };
    for (const ArgCase& c : cases) {
        // A new harness for each case keeps settings or secrets written by an accepted command
        // from changing the outcome of the next one.
        Harness h;
        Outcome out = h.call(c.command, c.args);
        if (c.rejection == nullptr) {
            // Accepted arguments: either the body's value or an ErrorBody object, never a text.
            EXPECT_FALSE(out.value.is_string() && !out.ok) << c.command << " " << c.args << ": " << out.value;
        } else {
            EXPECT_FALSE(out.ok) << c.command;
            EXPECT_EQ(out.value, c.rejection) << c.command << " " << c.args;
        }
    }
}

TEST(Dispatcher, EveryRequiredArgumentIsRefusedWhenAbsent) {
    Harness h;
    for (const commands::Command* entry : commands::command_table()) {
        const commands::Command& command = *entry;
        // Only the first required argument can be checked with an empty object, because reading
        // stops at the first failure. Optional arguments declared before it are passed over, since
        // their absence is no error. Commands without a required argument are skipped.
        const commands::ArgSpec* first = nullptr;
        for (const auto& spec : command.args) {
            if (!spec.optional) {
                first = &spec;
                break;
            }
        }
        if (first == nullptr) continue;
        Outcome out = h.call(std::string(command.name), json::object());
        std::string expected = "invalid args `" + std::string(first->key) + "` for command `" +
                               std::string(command.name) + "`: command " + std::string(command.name) +
                               " missing required key " + std::string(first->key);
        EXPECT_EQ(out.value, expected);
    }
}

// The third argument of call marks the payload as bytes, which has no keys to look up. A command
// that takes arguments fails at its first one, while app_version reads none and answers as usual.
TEST(Dispatcher, BytesPayloadIsRefusedAtTheFirstKey) {
    Harness h;
    Outcome out = h.call("login_poll", nullptr, true);
    EXPECT_EQ(out.value,
              "invalid args `deviceCode` for command `login_poll`: command login_poll expected a value for key "
              "deviceCode but the IPC call used a bytes payload");
    EXPECT_EQ(h.call("app_version", nullptr, true).value, "1.6.1");
}

TEST(Dispatcher, UnbuiltCommandsAnswerAnErrorBody) {
    // Every command of the table has its body now; an entry still waiting for one reads its
    // arguments, then answers that it is not available.
    Harness h;
    // This entry exists only in the test and is not in the table, so invoke_handler would not find
    // its name. That is why async_run is called on it directly.
    static constexpr commands::Command later = commands::pending<commands::NoArgs>("later_command");
    commands::Managed managed{h.app, h.state, h.links};
    commands::Answer answer = test::run_awaitable(later.async_run(later, managed, json::object(), false));
    EXPECT_FALSE(answer.ok);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, "internal");
    EXPECT_NE(answer.error->message.find("later_command"), std::string::npos);
}

// What the shell is handed for a rejection: the text, when the dispatcher passes one on.
class WireReply final : public Reply {
public:
    // A success gets a text of its own, so a call that was expected to fail cannot pass for an
    // error body.
    void resolve(json) override { finish("resolved"); }
    // The prefix tells a JSON rejection from a text one: an argument failure comes out as value
    // followed by a quoted string, an error body passed on as text has no prefix.
    void reject(json value) override { finish("value " + value.dump()); }
    void reject_text(std::string text) override { finish(std::move(text)); }
    std::string wait() {
        // A promise hands out its future once, so wait() may be called only once for each reply.
        auto f = promise_.get_future();
        return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? f.get() : "no answer";
    }

private:
    void finish(std::string text) {
        // Only the first answer is kept. Setting the promise a second time would throw, so the
        // atomic flag lets later answers fall through.
        if (!done_.exchange(true)) promise_.set_value(std::move(text));
    }
    std::promise<std::string> promise_;
    std::atomic<bool> done_{false};
};

TEST(Dispatcher, ErrorRepliesReachTheShellAsCodeParamsMessage) {
    Harness h;
    auto wire = [&](const std::string& name, json args) {
        auto reply = std::make_shared<WireReply>();
        EXPECT_TRUE(invoke_handler(Call{name, std::move(args), false, reply}, h.app, h.state, h.links));
        return reply->wait();
    };
    // A command's own refusal with params, and one of the live relay's.
    EXPECT_EQ(wire("pairing_apply", {{"code", "nonsense"}}).substr(0, 45),
              R"({"code":"pairing_code_invalid","params":{"det)");
    ASSERT_TRUE(h.state->store->save_settings(Settings{VpsRecord{"127.0.0.1", 22, 1, "", std::string(64, 'a'), ""},
                                                       std::nullopt}));
    ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "t"));
    // A server record and a token are in place, yet interval 7 is refused for itself: the
    // timeframe is checked before the stream. Interval 5 passes that check and only then meets the
    // missing stream.
    EXPECT_EQ(wire("live_watch_chart", {{"symbol", "BTCUSDT"}, {"interval", "7"}}),
              R"({"code":"timeframe_unknown","params":{"interval":"7"},"message":"неизвестный таймфрейм 7"})");
    // Without params the member is left out.
    EXPECT_EQ(wire("live_watch_chart", {{"symbol", "BTCUSDT"}, {"interval", "5"}}),
              R"({"code":"stream_not_connected","message":"поток данных не подключён"})");
    // An argument failure stays a plain text.
    EXPECT_EQ(wire("pairing_apply", json::object()),
              R"(value "invalid args `code` for command `pairing_apply`: command pairing_apply missing required key code")");
}

TEST(Dispatcher, ManyTasksAnswerEachOnce) {
    Harness h;
    std::vector<std::shared_ptr<testing::WaitableReply>> replies;
    // All 200 calls are started before any is waited for, so their tasks can overlap. Odd calls
    // set ru-RU and even ones pass null, and both must succeed with a null result.
    for (int i = 0; i < 200; ++i) {
        auto reply = std::make_shared<testing::WaitableReply>();
        replies.push_back(reply);
        json args = {{"tag", i % 2 ? json("ru-RU") : json(nullptr)}};
        ASSERT_TRUE(invoke_handler(Call{"set_locale", args, false, reply}, h.app, h.state, h.links));
    }
    for (auto& reply : replies) {
        Outcome out = reply->wait();
        EXPECT_TRUE(out.ok);
        EXPECT_TRUE(out.value.is_null());
    }
    // Counted in a second pass, after every call has answered, so that an extra answer arriving
    // while the others were awaited is caught too.
    for (auto& reply : replies) EXPECT_EQ(reply->answers(), 1);
}

// The page's view of the arguments follows the table: a change of an arguments record that is not
// carried to web/src/bridge/commandArgs.ts fails here.
TEST(CommandArgsView, ThePageSeesTheTableAsItIs) {
    const std::string path = std::string(ZORVAN_SOURCE_DIR) + "/web/src/bridge/commandArgs.ts";
    const std::string expected = commands::command_args_typescript();
    // With this variable set the test first rewrites the file from the table, then reads it back
    // and passes. That is the way to bring the page's view up to date after an arguments record
    // changes.
    if (std::getenv("ZORVAN_WRITE_COMMAND_ARGS")) std::ofstream(path, std::ios::binary) << expected;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected);
    // The comparison above only shows that file and generator agree, so after a rewrite it would
    // accept wrong output. These two literals pin the form itself: an optional argument gets a
    // question mark and null, and an enum becomes a union of its variants.
    EXPECT_NE(expected.find("  daemon_logs: { limit: number; level?: string | null }\n"), std::string::npos);
    EXPECT_NE(expected.find("kind: 'close_and_continue' | 'close_and_stop' | 'keep_position' | 'after_cycle'"),
              std::string::npos);
}

}  // namespace
}  // namespace zorvan::app
